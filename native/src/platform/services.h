#pragma once
// The OS services feature code reaches, one slot each. The program fills them
// with the Linux implementations at start; tests put stand-ins in.
#include <memory>

#include "platform/file_dialogs.h"
#include "platform/installer.h"
#include "platform/network_adapters.h"

namespace norlet::platform {

struct Services {
  std::shared_ptr<FileDialogs> file_dialogs = std::make_shared<ScriptedFileDialogs>();
  std::shared_ptr<NetworkAdapters> network_adapters = std::make_shared<SimNetworkAdapters>();
  std::shared_ptr<Installer> installer = std::make_shared<RecordingInstaller>();
};

Services& services();

}  // namespace norlet::platform
