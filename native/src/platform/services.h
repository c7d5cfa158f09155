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
#include "platform/sim/autostart.h"
#include "platform/sim/clipboard.h"
#include "platform/sim/file_dialogs.h"
#include "platform/sim/installer.h"
#include "platform/sim/network_adapters.h"
#include "platform/sim/notifications.h"
#include "platform/sim/opener.h"
#include "platform/sim/overlay_surface.h"
#include "platform/sim/power_requests.h"
#include "platform/sim/screen_capture.h"

namespace norlet::platform {

struct Services {
  std::shared_ptr<FileDialogs> file_dialogs = std::make_shared<sim::FileDialogs>();
  std::shared_ptr<NetworkAdapters> network_adapters = std::make_shared<sim::NetworkAdapters>();
  std::shared_ptr<Installer> installer = std::make_shared<sim::Installer>();
  // Without a configured directory the stand-in keeps its key in the private temp dir.
  std::shared_ptr<DataProtection> data_protection;
  std::shared_ptr<AutostartEntries> autostart = std::make_shared<sim::AutostartEntries>();
  std::shared_ptr<PowerRequests> power_requests = std::make_shared<sim::PowerRequests>();
  std::shared_ptr<Clipboard> clipboard = std::make_shared<sim::Clipboard>();
  std::shared_ptr<ScreenCapture> screen_capture = std::make_shared<sim::ScreenCapture>();
  std::shared_ptr<OverlaySurface> overlay_surface = std::make_shared<sim::OverlaySurface>();
  std::shared_ptr<Opener> opener = std::make_shared<sim::Opener>();
  std::shared_ptr<Notifier> notifier = std::make_shared<sim::Notifier>();
};

Services& services();

}  // namespace norlet::platform
