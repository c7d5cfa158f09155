/*
 * Shows desktop notifications through libnotify, connecting under the application name on first
 * use. A failed initialisation is tried again at the next call.
 */
#include <libnotify/notify.h>

#include "platform/linux/linux_services.h"

namespace norlet::platform::linux_desktop {

LibnotifyNotifier::LibnotifyNotifier(std::string app_name) : app_name_(std::move(app_name)) {}

std::expected<void, std::string> LibnotifyNotifier::show(const Notification& n) {
  if (!notify_is_initted() && !notify_init(app_name_.c_str())) {
    return std::unexpected(std::string("notifications unavailable"));
  }
  NotifyNotification* note =
      notify_notification_new(n.title.c_str(), n.body.c_str(), n.icon.empty() ? nullptr : n.icon.c_str());
  GError* err = nullptr;
  bool ok = notify_notification_show(note, &err);
  // Drops only our reference; the notification stays on screen.
  g_object_unref(note);
  if (ok) return {};
  // `err` can be null, hence the fallback text.
  std::string msg = err ? err->message : "notification not shown";
  if (err) g_error_free(err);
  return std::unexpected(msg);
}

}  // namespace norlet::platform::linux_desktop
