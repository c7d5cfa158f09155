// The tray's clicks on a virtual clock, its menu and its actions.
#include <gtest/gtest.h>

#include "shell/shell_state.h"
#include "shell/tray.h"
#include "shell_app.h"
#include "virtual_app.h"

namespace norlet {
namespace {
using framework::TrayIconEvent;
using namespace shell;

// A virtual clock whose wall time can be set back while monotonic time runs on.
class SettableWallClock : public platform::VirtualClock {
 public:
  // Shifts the wall time alone, in milliseconds; waits and elapsed time on the virtual clock are
  // untouched.
  std::int64_t unix_ms() const override { return VirtualClock::unix_ms() + offset; }
  std::atomic<std::int64_t> offset{0};
};

// Sends tray events to an application on a virtual clock and counts in `logins` how often the
// login window is asked for. `clock` is declared before `v`, which is built with it, and `app`
// after `v`, which it refers into.
struct Tray : testing::Test {
  std::shared_ptr<SettableWallClock> clock = std::make_shared<SettableWallClock>();
  test::VirtualApp v{{}, clock};
  framework::App& app = v.app();
  std::atomic<int> logins{0};

  void SetUp() override {
    // The hook only counts, so a test can see each request without a real login window.
    test::fake_slot<test::FakeAccount>()->on_show_login_window = [this](framework::App&) { ++logins; };
    // A visible window keeps the start-up safety net from opening the login window too.
    v.open("main");
  }
  // The defaults describe the left button being released, the event that ends an ordinary click.
  void event(TrayIconEvent::Kind kind, TrayIconEvent::Button button = TrayIconEvent::Button::Left,
             TrayIconEvent::State state = TrayIconEvent::State::Up) {
    TrayIconEvent e;
    e.kind = kind;
    e.button = button;
    e.state = state;
    e.id = kTrayId;
    v.desktop_services().click_tray(kTrayId, e);
  }
  // A click is a down event and an up event, and each starts its own wait. Returning only when
  // both waits sleep on the virtual clock matters: time advanced earlier would pass before they
  // began, and they would run late.
  void click() {
    int base = v.sleepers();
    event(TrayIconEvent::Kind::Click, TrayIconEvent::Button::Left, TrayIconEvent::State::Down);
    event(TrayIconEvent::Kind::Click);
    ASSERT_TRUE(v.wait_sleepers(base + 2));
  }
  // The sequence is down, up, double click, up. Three waits are expected from the four events, one
  // for each Click; the DoubleClick acts at once and starts none.
  void double_click() {
    int base = v.sleepers();
    event(TrayIconEvent::Kind::Click, TrayIconEvent::Button::Left, TrayIconEvent::State::Down);
    event(TrayIconEvent::Kind::Click);
    event(TrayIconEvent::Kind::DoubleClick);
    event(TrayIconEvent::Kind::Click);
    ASSERT_TRUE(v.wait_sleepers(base + 3));
  }
};

TEST_F(Tray, IconAndMenuFollowTheLoginStateAndTheLabels) {
  auto trays = v.desktop_services().trays();
  ASSERT_EQ(trays.size(), 1u);
  EXPECT_EQ(trays[0].options.tooltip, "Norlet");
  EXPECT_FALSE(trays[0].options.menu_on_left_click);
  // Signed out, the menu holds nothing but the quit entry.
  EXPECT_EQ(trays[0].menu, (framework::Menu{{{"quit", "退出", true}}}));

  // The flag passed in decides about the screenshot entry; there is no session yet at this point.
  refresh_tray_menu(app, true);
  EXPECT_EQ(v.desktop_services().trays()[0].menu, (framework::Menu{{{"screenshot", "截图  Ctrl+Shift+S", true}, {"quit", "退出", true}}}));

  v.sign_in(true);
  v.open("about");
  auto page = v.backend().page("about");
  auto f = page->invoke("set_tray_menu_labels", {{"labels", {{"screenshot", "Screenshot  Ctrl+Shift+S"}, {"quit", "Quit"}}}});
  ASSERT_EQ(test::answer_text(f), "ok null");
  // The command rebuilds the menu itself; no refresh is called in between.
  EXPECT_EQ(v.desktop_services().trays()[0].menu, (framework::Menu{{{"screenshot", "Screenshot  Ctrl+Shift+S", true}, {"quit", "Quit", true}}}));

  // Labels come as a complete set: one missing field refuses the call.
  f = page->invoke("set_tray_menu_labels", {{"labels", {{"screenshot", "x"}}}});
  EXPECT_EQ(test::answer_text(f),
            "err \"invalid args `labels` for command `set_tray_menu_labels`: missing field `quit`\"");
  refresh_tray_menu(app, false);
  // "Quit" is still there, so the custom labels outlast both the refused call and the signed-out
  // state.
  EXPECT_EQ(v.desktop_services().trays()[0].menu, (framework::Menu{{{"quit", "Quit", true}}}));
}

TEST_F(Tray, OneClickActsOnceAfterTheWait) {
  click();
  // One millisecond short of the wait nothing may happen yet; the next one completes it.
  v.advance(kSingleClickWaitMs - 1);
  EXPECT_EQ(logins, 0);
  v.advance(1);
  EXPECT_TRUE(test::eventually([&] { return logins == 1; }));
  // More time brings no second action, although the click started two waits.
  v.advance(1000);
  EXPECT_EQ(logins, 1);  // the down event's wait found the counter moved
}

TEST_F(Tray, DoubleClickActsAtOnceAndSwallowsItsSingleClicks) {
  v.advance(1000);
  double_click();
  // Checked without advancing the clock or polling, so the action must have been taken while the
  // event was handled.
  EXPECT_EQ(logins, 1);  // signed out: the login window at once
  // The three waits left by the double click run out here and have to end without acting.
  v.advance(kSingleClickWaitMs);
  v.advance(1000);
  EXPECT_EQ(logins, 1);

  // Within 150 ms of a double click a click does nothing; 150 ms after, it acts.
  double_click();
  EXPECT_EQ(logins, 2);
  // The click comes 100 ms after the double click, inside the 150 ms, and stays without effect
  // even when its own wait is over.
  v.advance(100);
  click();
  v.advance(kSingleClickWaitMs);
  EXPECT_EQ(logins, 2);
  // Lets the earlier waits and the quiet period pass, so the next case starts clean.
  v.advance(1000);

  double_click();
  EXPECT_EQ(logins, 3);
  // Exactly 150 ms is already outside the quiet period: the limit itself belongs to the clicks
  // that act.
  v.advance(150);
  click();
  v.advance(kSingleClickWaitMs);
  EXPECT_TRUE(test::eventually([&] { return logins == 4; }));
}

TEST_F(Tray, WallClockSetBackDoesNotSilenceClicks) {
  v.advance(1000);
  double_click();
  EXPECT_EQ(logins, 1);
  v.advance(kSingleClickWaitMs);
  v.advance(200);
  // By wall time the click now comes about an hour before the double click. A difference taken
  // from that clock would be negative, count as less than 150 ms and swallow clicks for an hour;
  // 200 ms of monotonic time have passed, so the click must act.
  clock->offset = -3'600'000;  // the user sets the system clock back an hour
  click();
  v.advance(kSingleClickWaitMs);
  EXPECT_TRUE(test::eventually([&] { return logins == 2; }));
}

TEST_F(Tray, OtherButtonsAndPointerEventsAreIgnored) {
  // Ignored events must not even start a wait, so the sleepers are compared with the number
  // before.
  int base = v.sleepers();
  event(TrayIconEvent::Kind::Click, TrayIconEvent::Button::Right);
  event(TrayIconEvent::Kind::DoubleClick, TrayIconEvent::Button::Right);
  event(TrayIconEvent::Kind::Click, TrayIconEvent::Button::Middle);
  event(TrayIconEvent::Kind::Enter);
  EXPECT_EQ(v.sleepers(), base);
  EXPECT_EQ(logins, 0);
  // The sequence number stays at zero as well; a stray increment would cancel the pending wait of
  // a real click.
  EXPECT_EQ(shell_state(app).click_seq.load(), 0u);
}

TEST_F(Tray, SignedInClickReturnsTheWidgetsToTheDesktop) {
  v.sign_in(true);
  // No day widget yet: the one the setup step built goes away first.
  if (auto day = app.window("desktop-day")) day->close();
  // The closing has to be worked off before the click looks for a day widget.
  v.flush_main();
  std::vector<std::string> calls;
  std::mutex m;
  // The mutex guards the list because the hooks may add to it while the test polls its size.
  auto record = [&](std::string what) {
    std::lock_guard lock(m);
    calls.push_back(std::move(what));
  };
  auto widgets = test::fake_slot<test::FakeWidgets>();
  // The hook reports success but opens no window, so there is still no day widget after the first
  // click.
  widgets->on_open_desktop_day = [&](framework::App&) -> Done {
    record("open-day");
    return {};
  };
  widgets->on_open_desktop_month = [&](framework::App&) -> Done {
    record("open-month");
    return {};
  };
  widgets->on_demote_widget = [&](framework::App&, const std::string& view) { record("demote " + view); };
  click();
  v.advance(kSingleClickWaitMs);
  EXPECT_TRUE(test::eventually([&] {
    std::lock_guard lock(m);
    return calls.size() == 4;
  }));
  // The order counts: both widgets are opened first and sent back to the desktop afterwards.
  EXPECT_EQ(calls, (std::vector<std::string>{"open-day", "open-month", "demote desktop-day", "demote desktop-month"}));

  // A day widget in plain view: the month widget is left alone.
  calls.clear();
  // With the day widget visible neither open call is made, which leaves two calls instead of four.
  v.open("desktop-day");
  click();
  v.advance(kSingleClickWaitMs);
  EXPECT_TRUE(test::eventually([&] {
    std::lock_guard lock(m);
    return calls.size() == 2;
  }));
  EXPECT_EQ(calls, (std::vector<std::string>{"demote desktop-day", "demote desktop-month"}));
}

TEST_F(Tray, MenuScreenshotNeedsASessionAndSaysWhatIsMissing) {
  // The capture itself is not the point here: its slot says it is missing.
  test::fake_slot<test::FakeScreenCapture>();
  testing::internal::CaptureStderr();
  // The same menu entry is chosen before and after the sign-in; the first choice gives the login
  // message, the second gets as far as the capture.
  on_tray_menu_event(app, "screenshot");
  v.sign_in(true);
  on_tray_menu_event(app, "screenshot");
  on_tray_menu_event(app, "something");
  auto err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[tray] 未登录,忽略截图\n"), std::string::npos);
  EXPECT_NE(err.find("[screenshot] tray start failed: start_native_screenshot is not built yet\n"), std::string::npos);
}

TEST_F(Tray, QuitEndsTheLoopWithZero) {
  // Goes through the desktop's menu event rather than the handler, so the wiring between the two
  // is tested too.
  v.desktop_services().menu_chosen("quit");
  EXPECT_EQ(v.running().wait_exit(std::chrono::seconds(2)), 0);
}

}  // namespace
}  // namespace norlet
