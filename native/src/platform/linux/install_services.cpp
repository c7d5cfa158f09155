/*
 * Puts one shared Linux object into each service slot it assigns. Existing slot contents are
 * replaced, so a caller wanting another implementation must assign it after this runs.
 */
#include "platform/folders.h"
#include "platform/installer.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/tesseract_ocr.h"

namespace norlet::platform::linux_desktop {

// `identifier` only picks the folder handed to data protection, while `app_name` goes to the power
// requests and the notifier.
void install_linux_services(Services& s, const std::string& identifier, const std::string& app_name) {
  s.file_dialogs = std::make_shared<GtkFileDialogs>();
  s.data_protection = std::make_shared<SecretboxDataProtection>(local_app_data_dir(identifier));
  s.autostart = std::make_shared<XdgAutostart>();
  s.power_requests = std::make_shared<DbusPowerRequests>(app_name);
  s.clipboard = std::make_shared<GtkClipboard>();
  s.screen_capture = std::make_shared<X11ScreenCapture>();
  s.overlay_surface = std::make_shared<GtkOverlaySurface>();
  s.opener = std::make_shared<GioOpener>();
  s.notifier = std::make_shared<LibnotifyNotifier>(app_name);
  s.system_ocr = std::make_shared<TesseractOcr>();
  s.network_adapters = std::make_shared<LinuxNetworkAdapters>();
  s.installer = std::make_shared<LinuxInstaller>();
}

}  // namespace norlet::platform::linux_desktop
