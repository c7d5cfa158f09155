#pragma once
// The OS services feature code reaches, one slot each. The program fills them
// with the Linux implementations at start; tests put stand-ins in.
#include <memory>

#include "platform/file_dialogs.h"

namespace norlet::platform {

struct Services {
  std::shared_ptr<FileDialogs> file_dialogs = std::make_shared<ScriptedFileDialogs>();
};

Services& services();

}  // namespace norlet::platform
