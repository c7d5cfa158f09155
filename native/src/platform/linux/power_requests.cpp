#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include "platform/linux/linux_services.h"

namespace norlet::platform::linux_desktop {

namespace {
std::string take_error(GError* err, const char* fallback) {
  std::string msg = err ? err->message : fallback;
  if (err) g_error_free(err);
  return msg;
}
}  // namespace

DbusPowerRequests::DbusPowerRequests(std::string app_name) : app_name_(std::move(app_name)) {}

DbusPowerRequests::~DbusPowerRequests() {
  for (auto& [id, r] : requests_)
    if (r.inhibit_fd >= 0) ::close(r.inhibit_fd);
  if (session_) g_object_unref(session_);
  if (system_) g_object_unref(system_);
}

std::expected<PowerRequest, std::string> DbusPowerRequests::create(const std::string& reason) {
  std::lock_guard lock(mutex_);
  if (!session_) {
    GError* err = nullptr;
    session_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (!session_) return std::unexpected("power requests unsupported: " + take_error(err, "no session bus"));
  }
  PowerRequest id = next_++;
  requests_[id] = {reason};
  return id;
}

bool DbusPowerRequests::set(PowerRequest id, PowerRequestKind kind) {
  std::lock_guard lock(mutex_);
  auto it = requests_.find(id);
  if (it == requests_.end()) return false;
  auto& r = it->second;
  if (kind == PowerRequestKind::SystemRequired) {
    if (r.inhibit_fd >= 0) return true;
    if (!system_) system_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!system_) return false;
    GUnixFDList* fds = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        system_, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "sleep:idle", app_name_.c_str(), r.reason.c_str(), "block"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &fds, nullptr, nullptr);
    if (!reply) return false;
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    r.inhibit_fd = fds ? g_unix_fd_list_get(fds, index, nullptr) : -1;
    if (fds) g_object_unref(fds);
    return r.inhibit_fd >= 0;
  }
  if (r.display) return true;
  GVariant* reply = g_dbus_connection_call_sync(
      session_, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
      "Inhibit", g_variant_new("(ss)", app_name_.c_str(), r.reason.c_str()), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (!reply) return false;
  g_variant_get(reply, "(u)", &r.cookie);
  g_variant_unref(reply);
  r.display = true;
  return true;
}

bool DbusPowerRequests::clear(PowerRequest id, PowerRequestKind kind) {
  std::lock_guard lock(mutex_);
  auto it = requests_.find(id);
  if (it == requests_.end()) return false;
  auto& r = it->second;
  if (kind == PowerRequestKind::SystemRequired) {
    if (r.inhibit_fd < 0) return false;
    ::close(r.inhibit_fd);  // releasing the descriptor ends the inhibitor
    r.inhibit_fd = -1;
    return true;
  }
  if (!r.display) return false;
  r.display = false;
  GVariant* reply = g_dbus_connection_call_sync(session_, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                "org.freedesktop.ScreenSaver", "UnInhibit",
                                                g_variant_new("(u)", r.cookie), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                                                nullptr, nullptr);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace norlet::platform::linux_desktop
