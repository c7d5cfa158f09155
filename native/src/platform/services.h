#pragma once
// The OS services feature code reaches, one slot each. The program fills them
// with the Linux implementations at start; tests put stand-ins in.
#include <memory>

#include "platform/autostart.h"
#include "platform/clipboard.h"
#include "platform/data_protection.h"
#include "platform/file_dialogs.h"
#include "platform/installer.h"
#include "platform/network_adapters.h"
#include "platform/notifications.h"
#include "platform/opener.h"
#include "platform/overlay_surface.h"
#include "platform/power_requests.h"
#include "platform/screen_capture.h"
#include "platform/system_ocr.h"

namespace norlet::platform {

struct Services {
  std::shared_ptr<FileDialogs> file_dialogs = std::make_shared<ScriptedFileDialogs>();
  std::shared_ptr<NetworkAdapters> network_adapters = std::make_shared<SimNetworkAdapters>();
  std::shared_ptr<Installer> installer = std::make_shared<RecordingInstaller>();
  // Without a configured directory the stand-in keeps its key in the private temp dir.
  std::shared_ptr<DataProtection> data_protection;
  std::shared_ptr<AutostartEntries> autostart = std::make_shared<MemoryAutostart>();
  std::shared_ptr<PowerRequests> power_requests = std::make_shared<RecordingPowerRequests>();
  std::shared_ptr<Clipboard> clipboard = std::make_shared<BufferClipboard>();
  std::shared_ptr<ScreenCapture> screen_capture = std::make_shared<FramebufferCapture>();
  std::shared_ptr<OverlaySurface> overlay_surface = std::make_shared<ImageSurface>();
  std::shared_ptr<Opener> opener = std::make_shared<RecordingOpener>();
  std::shared_ptr<Notifier> notifier = std::make_shared<RecordingNotifier>();
  std::shared_ptr<SystemOcr> system_ocr = std::make_shared<ScriptedSystemOcr>();
};

Services& services();

}  // namespace norlet::platform
