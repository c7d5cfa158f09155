// The window list on a real X display (xvfb-run): the server's stacking
// order where no window manager runs, and a manager's stacking list with its
// frame extents where one keeps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/linux/linux_services.h"

// X11 last: its macros (None, Status) collide with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace norlet::platform {
namespace {

using linux_desktop::X11ScreenCapture;

struct XFixture : ::testing::Test {
  Display* dpy = nullptr;
  Window root = 0;
  std::vector<Window> made;

  void SetUp() override {
    if (!std::getenv("DISPLAY") || !(dpy = XOpenDisplay(nullptr))) GTEST_SKIP() << "no X display";
    root = DefaultRootWindow(dpy);
  }
  void TearDown() override {
    if (!dpy) return;
    for (auto w : made) XDestroyWindow(dpy, w);
    XCloseDisplay(dpy);
  }
  Atom atom(const char* name) { return XInternAtom(dpy, name, False); }
  void cardinals(Window w, const char* property, Atom type, std::vector<long> values) {
    XChangeProperty(dpy, w, atom(property), type, 32, PropModeReplace, reinterpret_cast<unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
  }
  // Far right, where the other suites sharing the display put nothing.
  Window make(int x, int y, int w, int h, const char* cls, bool map = true, int border = 0, bool override = false) {
    XSetWindowAttributes a{};
    a.override_redirect = override ? True : False;
    Window win = XCreateWindow(dpy, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                               static_cast<unsigned>(border), CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect, &a);
    XClassHint hint{const_cast<char*>("probe"), const_cast<char*>(cls)};
    XSetClassHint(dpy, win, &hint);
    XStoreName(dpy, win, cls);
    cardinals(win, "_NET_WM_PID", XA_CARDINAL, {4242});
    if (map) XMapWindow(dpy, win);
    made.push_back(win);
    return win;
  }
  // Ours only, front-most first: other suites may have windows on this display.
  std::vector<ScreenWindow> listed() {
    XSync(dpy, False);
    auto all = X11ScreenCapture().top_level_windows();
    EXPECT_TRUE(all) << all.error();
    std::vector<ScreenWindow> out;
    if (!all) return out;
    for (const auto& w : *all) {
      if (std::find(made.begin(), made.end(), static_cast<Window>(w.id)) != made.end()) out.push_back(w);
    }
    return out;
  }
  static std::vector<std::uint64_t> ids(const std::vector<ScreenWindow>& list) {
    std::vector<std::uint64_t> out;
    for (const auto& w : list) out.push_back(w.id);
    return out;
  }
};

TEST_F(XFixture, WithoutAManagerTheServersStackingOrderOfMappedWindows) {
  const Window lower = make(1500, 100, 300, 200, "Lower", true, 3);
  const Window upper = make(1550, 150, 300, 200, "Upper");
  make(1500, 400, 300, 200, "Unmapped", false);
  make(1500, 700, 300, 200, "Menu", true, 0, true);  // override-redirect: outside the stack
  auto list = listed();
  ASSERT_EQ(ids(list), (std::vector<std::uint64_t>{upper, lower}));
  EXPECT_EQ(list[0].frame, (Rect{1550, 150, 1850, 350}));
  EXPECT_EQ(list[1].frame, (Rect{1500, 100, 1806, 306}));  // the border is the window's too
  EXPECT_EQ(list[0].class_name, "Upper");
  EXPECT_EQ(list[0].title, "Upper");
  EXPECT_EQ(list[0].process_id, 4242u);

  XRaiseWindow(dpy, lower);
  EXPECT_EQ(ids(listed()), (std::vector<std::uint64_t>{lower, upper}));
  XUnmapWindow(dpy, lower);
  EXPECT_EQ(ids(listed()), (std::vector<std::uint64_t>{upper}));
}

TEST_F(XFixture, AManagersStackingListWithFrameExtentsTypesAndHiddenWindows) {
  const Window check = make(0, 0, 1, 1, "Check", false);
  const Window a = make(1500, 100, 300, 200, "A");
  const Window b = make(1550, 150, 300, 200, "B");
  const Window hidden = make(1500, 500, 300, 200, "Hidden");
  cardinals(check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check)});
  cardinals(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check)});
  // Bottom first, and not as the server stacks them: the manager's word holds.
  cardinals(root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW,
            {static_cast<long>(b), static_cast<long>(hidden), static_cast<long>(a)});
  cardinals(a, "_NET_FRAME_EXTENTS", XA_CARDINAL, {4, 5, 20, 6});  // left, right, top, bottom
  cardinals(b, "_NET_WM_WINDOW_TYPE", XA_ATOM, {static_cast<long>(atom("_NET_WM_WINDOW_TYPE_DOCK"))});
  cardinals(hidden, "_NET_WM_STATE", XA_ATOM, {static_cast<long>(atom("_NET_WM_STATE_HIDDEN"))});
  auto list = listed();
  XDeleteProperty(dpy, root, atom("_NET_CLIENT_LIST_STACKING"));
  XDeleteProperty(dpy, root, atom("_NET_SUPPORTING_WM_CHECK"));
  XSync(dpy, False);
  ASSERT_EQ(ids(list), (std::vector<std::uint64_t>{a, b}));
  EXPECT_EQ(list[0].frame, (Rect{1496, 80, 1805, 306}));
  EXPECT_FALSE(list[0].taskbar);
  EXPECT_TRUE(list[1].taskbar);
}

}  // namespace
}  // namespace norlet::platform
