#include "framework/gtk/gtk_activation.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <chrono>

namespace norlet::framework::gtk_activation {

namespace {

// How long after the user's input to us a window of ours may still take
// the keyboard from another program: a window opened by a shortcut builds
// its page first, which takes a moment on a loaded machine.
constexpr std::uint32_t kRecentInputMs = 3000;

std::uint32_t last_grabbed_input = 0;

// Windows lets a process the user started take the foreground; here the
// first windows of a start may take the keyboard for this long.
constexpr auto kStartupGrace = std::chrono::seconds(10);
const auto kStarted = std::chrono::steady_clock::now();

// Later in X time, which wraps around.
bool later(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

::Window active_client(Display* x) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  ::Window found = None;
  if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &left, &data) == Success &&
      data && format == 32 && count == 1) {
    found = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return found;
}

}  // namespace

void note_user_input(std::uint32_t x_time) {
  if (last_grabbed_input == 0 || later(x_time, last_grabbed_input)) last_grabbed_input = x_time;
}

Verdict may_activate(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  if (!GDK_IS_X11_DISPLAY(display)) return {true, GDK_CURRENT_TIME};
  // A program the user just started may take the keyboard, as its first
  // window shows.
  if (std::chrono::steady_clock::now() - kStarted < kStartupGrace) return {true, GDK_CURRENT_TIME};
  GdkScreen* screen = gtk_widget_get_screen(window);
  ::Window holder = None;
  if (gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"))) {
    // The manager's active client; its own windows (a focus proxy) are nobody's.
    holder = active_client(GDK_DISPLAY_XDISPLAY(display));
  } else {
    int revert = 0;
    XGetInputFocus(GDK_DISPLAY_XDISPLAY(display), &holder, &revert);
    if (holder == PointerRoot || holder == DefaultRootWindow(GDK_DISPLAY_XDISPLAY(display))) holder = None;
  }
  // Nobody's keyboard, or already one of our windows': ours to give.
  if (holder == None || gdk_x11_window_lookup_for_display(display, holder)) return {true, GDK_CURRENT_TIME};
  std::uint32_t ours = gdk_x11_display_get_user_time(display);
  if (last_grabbed_input && (ours == 0 || later(last_grabbed_input, ours))) ours = last_grabbed_input;
  if (ours == 0) return {};
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (!gdk_window) return {};
  std::uint32_t now = gdk_x11_get_server_time(gdk_window);
  if (now - ours > kRecentInputMs) return {};
  return {true, ours};
}

}  // namespace norlet::framework::gtk_activation
