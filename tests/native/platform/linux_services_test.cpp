// The real services. Each test skips, with the reason, when the display or
// bus it needs is not there (run under xvfb-run / dbus-run-session for them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <gtk/gtk.h>

#include "platform/linux/linux_services.h"

namespace norlet::platform {
namespace {

using namespace linux_desktop;

bool have_display() {
  static bool ok = std::getenv("DISPLAY") && gtk_init_check(nullptr, nullptr);
  return ok;
}

// Sets a variable for one scope and puts back what was there.
struct ScopedEnv {
  std::string name, kept;
  bool had;
  ScopedEnv(const char* n, const char* value) : name(n), had(std::getenv(n) != nullptr) {
    if (had) kept = std::getenv(n);
    if (value) ::setenv(n, value, 1);
    else ::unsetenv(n);
  }
  ~ScopedEnv() {
    if (had) ::setenv(name.c_str(), kept.c_str(), 1);
    else ::unsetenv(name.c_str());
  }
};

TEST(LinuxPowerRequests, UnsupportedWithoutASessionBusOrAnXServer) {
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/norlet-no-bus");
  ScopedEnv display("DISPLAY", nullptr);
  DbusPowerRequests power("Norlet");
  auto r = power.create("keep awake");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().rfind("power requests unsupported", 0), 0u) << r.error();
}

// With neither inhibitor service, the X server's screen saver is still held off.
TEST(LinuxPowerRequests, WithoutASessionBusTheXScreenSaverIsSuspended) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/norlet-no-bus");
  DbusPowerRequests power("Norlet");
  auto r = power.create("keep awake");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(power.set(*r, PowerRequestKind::DisplayRequired));
  EXPECT_TRUE(power.clear(*r, PowerRequestKind::DisplayRequired));
  EXPECT_FALSE(power.clear(*r, PowerRequestKind::DisplayRequired)) << "a hold is given back once";
}

TEST(LinuxPowerRequests, RequestOnTheSessionBus) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no D-Bus session bus";
  DbusPowerRequests power("Norlet");
  auto r = power.create("keep awake");
  ASSERT_TRUE(r) << r.error();
  // Whether a screen saver or logind answers depends on the session; clearing
  // what was not set reports false either way.
  bool display = power.set(*r, PowerRequestKind::DisplayRequired);
  EXPECT_EQ(power.clear(*r, PowerRequestKind::DisplayRequired), display);
  EXPECT_FALSE(power.clear(*r, PowerRequestKind::DisplayRequired));
}

TEST(LinuxClipboard, TextAndImage) {
  if (!have_display()) GTEST_SKIP() << "no X display";
  GtkClipboard clip;
  ASSERT_TRUE(clip.set_text("Norlet clipboard"));
  EXPECT_EQ(clip.text(), "Norlet clipboard");
  RgbaImage img{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255}};
  ASSERT_TRUE(clip.set_image(img));
  auto back = clip.image();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 2u);
  EXPECT_EQ(back->pixels, img.pixels);
}

TEST(LinuxScreenCapture, CapturesTheRootWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  X11ScreenCapture cap;
  auto f = cap.capture({0, 0, 64, 32});
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->bgrx.size(), 64u * 32u * 4u);
  EXPECT_FALSE(cap.capture({0, 0, 100000, 10}));
}

TEST(LinuxOpener, RefusesWhatIsNotAUrlOrHasNoHandler) {
  GioOpener opener;
  EXPECT_FALSE(opener.open_url("not a url"));
  EXPECT_FALSE(opener.open_url("norlet-no-such-scheme-7f3a:thing"));
}

TEST(LinuxNotifications, ShowOnTheSessionBus) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no D-Bus session bus";
  LibnotifyNotifier n("Norlet test");
  auto r = n.show({"Norlet", "test notification", ""});
  if (!r) GTEST_SKIP() << "no notification server: " << r.error();
  SUCCEED();
}

}  // namespace
}  // namespace norlet::platform

namespace norlet::platform {
namespace {

TEST(LinuxMonitors, DisplayMonitorsFeedTheModel) {
  if (!have_display()) GTEST_SKIP() << "no X display";
  Desktop d;
  ASSERT_TRUE(linux_desktop::load_monitors(d));
  auto ms = d.monitors();
  ASSERT_FALSE(ms.empty());
  EXPECT_FALSE(ms.front().rect.empty());
  EXPECT_EQ(std::count_if(ms.begin(), ms.end(), [](auto& m) { return m.primary; }), 1);
}

}  // namespace
}  // namespace norlet::platform
