#include "framework/gtk/gtk_activation.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>

namespace norlet::framework::gtk_activation {

namespace {

// How long after the user's input to us a window of ours may still take
// the keyboard from another program: a window opened by a shortcut builds
// its page first, which takes a moment on a loaded machine.
constexpr std::uint32_t kRecentInputMs = 3000;

std::uint32_t last_grabbed_input = 0;

// Later in X time, which wraps around.
bool later(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

}  // namespace

void note_user_input(std::uint32_t x_time) {
  if (last_grabbed_input == 0 || later(x_time, last_grabbed_input)) last_grabbed_input = x_time;
}

Verdict may_activate(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  if (!GDK_IS_X11_DISPLAY(display)) return {true, GDK_CURRENT_TIME};
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(x, &focus, &revert);
  // Nobody's keyboard, or already one of our windows': ours to give.
  if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(x) ||
      gdk_x11_window_lookup_for_display(display, focus)) {
    return {true, GDK_CURRENT_TIME};
  }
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
