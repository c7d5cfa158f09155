// The overlay surface on a real X display (xvfb-run): what is presented shows
// on screen, real pointer and key input reaches the model window's queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/linux/linux_services.h"

// X11 last: its macros (None, Status) collide with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace norlet::platform {
namespace {

using namespace linux_desktop;

bool have_display() {
  static bool ok = std::getenv("DISPLAY") && gtk_init_check(nullptr, nullptr);
  return ok;
}

// Turns the GTK loop until the condition holds, at most 3 s.
template <class F>
bool pump_until(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done()) return true;
    g_usleep(10000);
  }
  return false;
}

std::vector<Msg> queued(Desktop& d) {
  std::vector<Msg> out;
  for (const auto& m : d.pending_messages(current_thread_id())) out.push_back(m.message);
  return out;
}

bool has(const std::vector<Msg>& v, Msg m) { return std::find(v.begin(), v.end(), m) != v.end(); }

TEST(LinuxOverlaySurface, ShowsItsImageAndPostsRealInputAsMessages) {
  if (!have_display()) GTEST_SKIP() << "no X display";
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  Desktop desktop;
  desktop.register_class({"QuonNativeScreenshotWindow", nullptr, kCsDblClks});
  CreateParams p;
  p.class_name = "QuonNativeScreenshotWindow";
  p.rect = {0, 0, 1, 1};
  const Hwnd overlay = desktop.create_window(p);
  ASSERT_TRUE(overlay);

  GtkOverlaySurface surface;
  X11ScreenCapture screen;
  surface.attach(desktop, overlay);
  const Rect monitor{100, 100, 300, 250};
  surface.show(monitor);
  auto image = std::make_shared<SurfaceImage>();
  image->width = 200, image->height = 150;
  image->bgrx.resize(200 * 150 * 4);
  for (std::size_t i = 0; i < image->bgrx.size(); i += 4) image->bgrx[i] = 10, image->bgrx[i + 1] = 20, image->bgrx[i + 2] = 250;
  surface.present(image);
  auto red_at = [&](int x, int y) {
    auto f = screen.capture({x, y, x + 1, y + 1});
    return f && f->bgrx[0] == 10 && f->bgrx[1] == 20 && f->bgrx[2] == 250;
  };
  ASSERT_TRUE(pump_until([&] { return red_at(150, 150) && red_at(299, 249); }));
  EXPECT_FALSE(red_at(301, 150));
  // Input sent before the grab would reach the root window instead.
  ASSERT_TRUE(pump_until([&] { return surface.status().mapped && surface.status().grabbed; }));

  // A press, a release and a second press soon after: a double-click.
  XTestFakeMotionEvent(dpy, -1, 120, 130, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Escape), True, CurrentTime);
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Escape), False, CurrentTime);
  XFlush(dpy);
  ASSERT_TRUE(pump_until([&] { return has(queued(desktop), kWmKeyDown); }));
  auto msgs = desktop.pending_messages(current_thread_id());
  std::vector<Msg> kinds;
  for (const auto& m : msgs) {
    if (m.message != kWmMouseMove) kinds.push_back(m.message);
  }
  EXPECT_EQ(kinds, (std::vector<Msg>{kWmLButtonDown, kWmLButtonUp, kWmLButtonDblClk, kWmLButtonUp, kWmKeyDown}));
  for (const auto& m : msgs) {
    if (m.message == kWmLButtonDown) {
      EXPECT_EQ((Point{x_of(m.lparam), y_of(m.lparam)}), (Point{20, 30}));
    } else if (m.message == kWmKeyDown) {
      EXPECT_EQ(m.wparam, static_cast<WParam>(kVkEscape));
    }
  }

  surface.hide();
  EXPECT_TRUE(pump_until([&] { return !red_at(150, 150); }));
  EXPECT_FALSE(surface.status().grabbed);
  EXPECT_FALSE(surface.status().mapped);
}

}  // namespace
}  // namespace norlet::platform
