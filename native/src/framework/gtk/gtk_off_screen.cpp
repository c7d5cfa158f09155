#include "framework/gtk/gtk_off_screen.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace norlet::framework::gtk_off_screen {

namespace {

using Clock = std::chrono::steady_clock;
// Two frames at 60 Hz: the compositor's next frame has been drawn after at most that.
constexpr auto kCompositorFrames = std::chrono::milliseconds(34);
constexpr auto kPollPause = std::chrono::milliseconds(1);

template <class T>
std::unique_ptr<T, decltype(&std::free)> hold(T* reply) {
  return {reply, &std::free};
}

struct Screen {
  xcb_window_t root = 0;
  int width = 0, height = 0;
  int number = 0;
};

// Viewable, and its top-level frame (the root's child holding it) inside the screen.
bool on_screen(xcb_connection_t* c, const Screen& s, xcb_window_t w) {
  xcb_window_t top = w;
  for (int depth = 0; depth < 8; ++depth) {
    auto tree = hold(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
    if (!tree) return false;  // gone
    if (tree->parent == s.root || tree->parent == XCB_WINDOW_NONE) break;
    top = tree->parent;
  }
  auto attributes = hold(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr));
  if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return false;
  auto g = hold(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
  if (!g) return false;
  return g->x < s.width && g->y < s.height && g->x + g->width > 0 && g->y + g->height > 0;
}

bool compositing(xcb_connection_t* c, const Screen& s) {
  const std::string name = "_NET_WM_CM_S" + std::to_string(s.number);
  auto atom = hold(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
  if (!atom || atom->atom == XCB_ATOM_NONE) return false;
  auto owner = hold(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
  return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace

std::uint64_t xid_of(GtkWidget* window) {
  GdkWindow* g = window ? gtk_widget_get_window(window) : nullptr;
  return g && GDK_IS_X11_WINDOW(g) ? gdk_x11_window_get_xid(g) : 0;
}

void sync_display() {
  if (GdkDisplay* d = gdk_display_get_default()) gdk_display_sync(d);
}

bool wait_unmapped(const std::vector<std::uint64_t>& xids, Clock::time_point deadline) {
  if (xids.empty()) return true;
  // A connection of its own: this may run on any thread, and XCB answers a
  // window that went away as a value, not through Xlib's process-wide handler.
  int number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &number);
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> hold_c(c, &xcb_disconnect);
  if (xcb_connection_has_error(c)) return true;  // no display: nothing can show the windows
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return true;
  const Screen s{it.data->root, it.data->width_in_pixels, it.data->height_in_pixels, number};
  for (;;) {
    bool any = false;
    for (auto xid : xids) any = any || on_screen(c, s, static_cast<xcb_window_t>(xid));
    if (!any) break;
    if (Clock::now() + kPollPause >= deadline) return false;
    std::this_thread::sleep_for(kPollPause);
  }
  if (!compositing(c, s)) return true;
  const auto drawn = Clock::now() + kCompositorFrames;
  std::this_thread::sleep_until(std::min(drawn, deadline));
  return drawn <= deadline;
}

}  // namespace norlet::framework::gtk_off_screen
