/*
 * Keeps the machine or the display awake while callers hold requests. create() hands out an id,
 * set() takes a hold of one kind for it and clear() gives that hold back; these three share one
 * mutex, which also covers the blocking D-Bus calls, so one slow service delays other callers.
 * set() tries D-Bus first and falls back to the X screen saver, and each request remembers which
 * way was used so that clear() undoes the right one.
 */
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdio>

#include "platform/linux/linux_services.h"

namespace norlet::platform::linux_desktop {

namespace {
// Takes ownership of `err` and frees it; null yields the fallback text.
std::string take_error(GError* err, const char* fallback) {
  std::string msg = err ? err->message : fallback;
  if (err) g_error_free(err);
  return msg;
}

// One bit per kind in x_holds: a request holding both through X has 3, and clearing the system
// kind leaves 2.
int kind_bit(PowerRequestKind kind) { return kind == PowerRequestKind::SystemRequired ? 1 : 2; }
}  // namespace

// Called with the mutex held.
bool DbusPowerRequests::x_saver_available() {
  // Opened on first need and kept until destruction; a failed open is tried again at the next
  // call.
  if (!x_display_) x_display_ = XOpenDisplay(nullptr);
  auto* x = static_cast<Display*>(x_display_);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // Suspending came with version 1.1 of the extension.
  return x && XScreenSaverQueryExtension(x, &event_base, &error_base) && XScreenSaverQueryVersion(x, &major, &minor) &&
         (major > 1 || (major == 1 && minor >= 1));
}

// Suspensions nest per client: each hold is given back once.
bool DbusPowerRequests::suspend_x_saver(bool on) {
  if (!x_saver_available()) return false;
  auto* x = static_cast<Display*>(x_display_);
  XScreenSaverSuspend(x, on ? True : False);
  // Nothing else drives this connection, so the request could otherwise stay in Xlib's buffer.
  XFlush(x);
  return true;
}

DbusPowerRequests::DbusPowerRequests(std::string app_name) : app_name_(std::move(app_name)) {}

DbusPowerRequests::~DbusPowerRequests() {
  // Closing these descriptors ends the logind inhibitors, and closing the X connection ends its
  // suspensions.
  for (auto& [id, r] : requests_)
    if (r.inhibit_fd >= 0) ::close(r.inhibit_fd);
  if (x_display_) XCloseDisplay(static_cast<Display*>(x_display_));
  if (session_) g_object_unref(session_);
  if (system_) g_object_unref(system_);
}

std::expected<PowerRequest, std::string> DbusPowerRequests::create(const std::string& reason) {
  std::lock_guard lock(mutex_);
  if (!session_) {
    GError* err = nullptr;
    session_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    // A missing session bus is no failure while X can stand in. session_ then stays null, so the
    // next create() tries the bus again.
    if (!session_ && !x_saver_available()) {
      return std::unexpected("power requests unsupported: " + take_error(err, "no session bus") +
                             ", and no X screen saver extension");
    }
    if (err) g_error_free(err);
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
  // Setting a held kind again adds nothing, so a single clear() undoes any number of sets.
  // set_over_dbus() keeps the same rule for its own holds.
  if (r.x_holds & kind_bit(kind)) return true;
  if (set_over_dbus(r, kind)) return true;
  // Neither service answered: the X server's screen saver is what is left.
  if (!suspend_x_saver(true)) return false;
  // Printed only for the request's first X hold, before its bit is added.
  if (!r.x_holds) std::fprintf(stderr, "[power] no inhibitor service answered; the X screen saver is suspended\n");
  r.x_holds |= kind_bit(kind);
  return true;
}

bool DbusPowerRequests::set_over_dbus(Request& r, PowerRequestKind kind) {
  if (kind == PowerRequestKind::SystemRequired) {
    if (r.inhibit_fd >= 0) return true;
    if (!system_) system_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!system_) return false;
    GUnixFDList* fds = nullptr;
    // The inhibitor lasts as long as its descriptor is open. The reply carries only an index into
    // the separate descriptor list.
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        system_, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "sleep:idle", app_name_.c_str(), r.reason.c_str(), "block"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &fds, nullptr, nullptr);
    if (!reply) return false;
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    // Returns a duplicate that belongs to us, so the list can be released while the hold goes on.
    r.inhibit_fd = fds ? g_unix_fd_list_get(fds, index, nullptr) : -1;
    if (fds) g_object_unref(fds);
    return r.inhibit_fd >= 0;
  }
  if (r.display) return true;
  if (!session_) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      session_, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
      "Inhibit", g_variant_new("(ss)", app_name_.c_str(), r.reason.c_str()), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (!reply) return false;
  // The cookie identifies this inhibition and is what clear() hands back to UnInhibit.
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
  // X holds are checked first, because a kind held that way has no descriptor or cookie to
  // release.
  if (r.x_holds & kind_bit(kind)) {
    r.x_holds &= ~kind_bit(kind);
    return suspend_x_saver(false);
  }
  if (kind == PowerRequestKind::SystemRequired) {
    // Clearing a kind that is not held reports false.
    if (r.inhibit_fd < 0) return false;
    ::close(r.inhibit_fd);  // releasing the descriptor ends the inhibitor
    r.inhibit_fd = -1;
    return true;
  }
  if (!r.display) return false;
  // Dropped before the call, so the request counts as released even when UnInhibit fails and false
  // is returned.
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
