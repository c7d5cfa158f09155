// The desktop source on an X server of its own (Xvfb, started here): other
// programs' windows reach the model from X events, without a window manager
// (the root's children) and under a stand-in manager (its check window and
// stacking list set on the root by the test, as a manager keeps them).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <glib.h>

#include "platform/desktop.h"
#include "platform/linux/desktop_source.h"

// X11 last: its macros (None, Status) collide with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace norlet::platform {
namespace {

using linux_desktop::DesktopSource;
using linux_desktop::DesktopSourceHooks;

constexpr long kForeignPid = 4242;

// An Xvfb of this test's own: the root's properties set here reach no other suite.
struct OwnDisplay {
  pid_t pid = 0;
  std::string display, kept;
  bool had = false;

  bool start() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 3);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1), dup2(null, 2);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[16] = {};
    ssize_t n = 0;
    // Xvfb writes its number once it listens; bounded by the pipe's close on its exit.
    while (n < static_cast<ssize_t>(sizeof buf) - 1) {
      ssize_t got = read(fds[0], buf + n, sizeof buf - 1 - static_cast<std::size_t>(n));
      if (got <= 0) break;
      n += got;
      if (std::string(buf, static_cast<std::size_t>(n)).find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    std::string number(buf, static_cast<std::size_t>(n));
    number.erase(std::remove(number.begin(), number.end(), '\n'), number.end());
    if (number.empty()) return false;
    display = ":" + number;
    had = std::getenv("DISPLAY") != nullptr;
    if (had) kept = std::getenv("DISPLAY");
    ::setenv("DISPLAY", display.c_str(), 1);
    return true;
  }
  ~OwnDisplay() {
    if (had) ::setenv("DISPLAY", kept.c_str(), 1);
    else ::unsetenv("DISPLAY");
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

struct DesktopSourceTest : ::testing::Test {
  OwnDisplay server;
  Display* dpy = nullptr;
  Window root = 0;
  Desktop desk;
  std::vector<bool> shown;
  std::unique_ptr<DesktopSource> source;
  // One of "our" windows: the program's own, which the source leaves alone.
  Window own = 0;
  Hwnd own_model = 0;
  Window check = 0;

  void SetUp() override {
    if (!server.start() || !(dpy = XOpenDisplay(server.display.c_str()))) GTEST_SKIP() << "no Xvfb";
    root = DefaultRootWindow(dpy);
  }
  void TearDown() override {
    source.reset();
    if (dpy) XCloseDisplay(dpy);
  }
  void start_source() {
    DesktopSourceHooks hooks;
    hooks.own_window = [this](std::uint64_t xid) { return xid == own ? own_model : Hwnd{0}; };
    hooks.show_desktop = [this](bool on) { shown.push_back(on); };
    source = DesktopSource::start(desk, std::move(hooks));
    ASSERT_TRUE(source);
  }
  Atom atom(const char* name) { return XInternAtom(dpy, name, False); }
  void cardinals(Window w, const char* property, Atom type, std::vector<long> values) {
    XChangeProperty(dpy, w, atom(property), type, 32, PropModeReplace, reinterpret_cast<unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
    XFlush(dpy);
  }
  Window make(int x, int y, int w, int h, const char* cls, long pid = kForeignPid, bool map = true) {
    Window win = XCreateSimpleWindow(dpy, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0, 0);
    XClassHint hint{const_cast<char*>("probe"), const_cast<char*>(cls)};
    XSetClassHint(dpy, win, &hint);
    XStoreName(dpy, win, cls);
    cardinals(win, "_NET_WM_PID", XA_CARDINAL, {pid});
    if (map) XMapWindow(dpy, win);
    XFlush(dpy);
    return win;
  }
  // Runs the main loop until `done` holds; bounded.
  bool until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      XSync(dpy, False);
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(2000);
    }
    return true;
  }
  Hwnd mirror(Window w) { return source ? source->mirror_of(w) : 0; }
  // Mirror titles, top of the model's z-order first.
  std::vector<std::string> order() {
    std::vector<std::string> out;
    for (Hwnd h : desk.z_order()) {
      if (desk.is_visible(h)) out.push_back(desk.window_text(h).value_or("?"));
    }
    return out;
  }
  // Plays the window manager's part that the source reads: its check window
  // and the stacking list, bottom first.
  void stand_in_manager(const std::vector<Window>& stacking) {
    if (!check) check = XCreateSimpleWindow(dpy, root, -10, -10, 1, 1, 0, 0, 0);
    cardinals(check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check)});
    cardinals(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check)});
    std::vector<long> list(stacking.begin(), stacking.end());
    cardinals(root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW, list);
  }
};

TEST_F(DesktopSourceTest, WithoutAManagerTheRootsMappedChildrenFollowTheirEvents) {
  const Window lower = make(100, 100, 300, 200, "Lower");
  const Window upper = make(150, 150, 320, 240, "Upper");
  make(500, 100, 100, 100, "Unmapped", kForeignPid, false);
  start_source();

  ASSERT_TRUE(mirror(lower) && mirror(upper));
  EXPECT_EQ(order(), (std::vector<std::string>{"Upper", "Lower"}));
  EXPECT_EQ(desk.class_name(mirror(upper)), "Upper");
  EXPECT_EQ(desk.window_rect(mirror(upper)), (Rect{150, 150, 470, 390}));
  EXPECT_EQ(desk.window_thread_process_id(mirror(upper)).second, static_cast<std::uint32_t>(kForeignPid));

  // Each act arrives as an event; nothing is polled.
  XMoveResizeWindow(dpy, lower, 600, 50, 200, 100);
  ASSERT_TRUE(until([&] { return desk.window_rect(mirror(lower)) == Rect{600, 50, 800, 150}; }));
  XRaiseWindow(dpy, lower);
  ASSERT_TRUE(until([&] { return order() == std::vector<std::string>{"Lower", "Upper"}; })) << order().size();
  XUnmapWindow(dpy, upper);
  ASSERT_TRUE(until([&] { return !mirror(upper); }));
  EXPECT_EQ(order(), std::vector<std::string>{"Lower"});
  const Window late = make(10, 10, 50, 50, "Late");
  ASSERT_TRUE(until([&] { return mirror(late) != 0; }));
  EXPECT_EQ(order(), (std::vector<std::string>{"Late", "Lower"}));
  XDestroyWindow(dpy, lower);
  ASSERT_TRUE(until([&] { return !mirror(lower); }));
  EXPECT_EQ(order(), std::vector<std::string>{"Late"});
}

TEST_F(DesktopSourceTest, TheProgramsOwnWindowsAreNotMirroredAndKeepTheirPlace) {
  CreateParams p;
  p.class_name = "OwnWidget";
  p.title = "Own";
  p.style = kWsOverlappedWindow | kWsVisible;
  p.rect = {0, 0, 100, 100};
  own_model = desk.create_window(p);
  own = make(0, 0, 100, 100, "OwnX", 999999);
  const Window same_pid = make(10, 10, 60, 60, "SamePid", static_cast<long>(desk.own_process_id()));
  const Window other = make(20, 20, 60, 60, "Other");
  start_source();

  EXPECT_EQ(mirror(own), 0u);
  EXPECT_EQ(mirror(same_pid), 0u);
  ASSERT_NE(mirror(other), 0u);
  // The other program's window, above ours on the display, is above it in the model.
  EXPECT_EQ(order(), (std::vector<std::string>{"Other", "Own"}));
  XRaiseWindow(dpy, own);
  ASSERT_TRUE(until([&] { return order() == std::vector<std::string>{"Own", "Other"}; }));
}

TEST_F(DesktopSourceTest, UnderAManagerItsStackingListAndActsReachTheModel) {
  const Window a = make(100, 100, 300, 200, "A");
  const Window b = make(200, 200, 300, 200, "B");
  const Window panel = make(0, 0, 1280, 30, "Panel");
  cardinals(panel, "_NET_WM_WINDOW_TYPE", XA_ATOM, {static_cast<long>(atom("_NET_WM_WINDOW_TYPE_DOCK"))});
  // Mapped but missing from the manager's list: not a managed window.
  const Window stray = make(300, 300, 50, 50, "Stray");
  // The stack as the manager keeps it, not as the server does: B under A.
  stand_in_manager({b, a, panel});
  start_source();

  EXPECT_EQ(mirror(stray), 0u);
  ASSERT_TRUE(mirror(a) && mirror(b) && mirror(panel));
  EXPECT_EQ(desk.class_name(mirror(panel)), "Shell_TrayWnd");
  EXPECT_TRUE(desk.ex_style(mirror(panel)) & kWsExTopmost);
  auto o = order();
  EXPECT_LT(std::find(o.begin(), o.end(), "A") - o.begin(), std::find(o.begin(), o.end(), "B") - o.begin());

  stand_in_manager({a, b, panel});
  ASSERT_TRUE(until([&] {
    auto now = order();
    return std::find(now.begin(), now.end(), "B") < std::find(now.begin(), now.end(), "A");
  }));

  // Minimised by the manager: hidden state, out of the model.
  cardinals(a, "_NET_WM_STATE", XA_ATOM, {static_cast<long>(atom("_NET_WM_STATE_HIDDEN"))});
  stand_in_manager({a, b, panel});
  ASSERT_TRUE(until([&] { return !mirror(a); }));

  // The manager's active window becomes the model's foreground.
  cardinals(root, "_NET_ACTIVE_WINDOW", XA_WINDOW, {static_cast<long>(b)});
  ASSERT_TRUE(until([&] { return desk.foreground() == mirror(b); }));

  // Show desktop, on and off, each told once.
  cardinals(root, "_NET_SHOWING_DESKTOP", XA_CARDINAL, {1});
  ASSERT_TRUE(until([&] { return shown.size() == 1; }));
  cardinals(root, "_NET_SHOWING_DESKTOP", XA_CARDINAL, {1});
  cardinals(root, "_NET_SHOWING_DESKTOP", XA_CARDINAL, {0});
  ASSERT_TRUE(until([&] { return shown.size() >= 2; }));
  EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

TEST_F(DesktopSourceTest, LeavingTakesEveryMirrorOutOfTheModel) {
  const Window a = make(100, 100, 300, 200, "A");
  start_source();
  const Hwnd h = mirror(a);
  ASSERT_TRUE(h && desk.is_window(h));
  source.reset();
  EXPECT_FALSE(desk.is_window(h));
}

}  // namespace
}  // namespace norlet::platform
