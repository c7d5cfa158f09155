/*
 * Checks which monitor is captured, which window rectangles go to the overlay, and how a capture
 * session starts, fails and ends. The first two are plain calls over tables. The session tests
 * share a fixture that runs an app with a simulated screen and overlay surface; its start() hands
 * both to start_native_screenshot. Overlay work and the day widget's return finish after a call
 * has come back, so tests wait for an overlay turn or poll. The suspended flag from widget_flags()
 * says who holds the day widget, and a start is refused while it is up.
 */
#include "native_screenshot/capture_start.h"

#include <gtest/gtest.h>

#include "core/neighbours.h"
#include "framework/off_screen.h"
#include "native_screenshot/screenshot_service.h"
#include "platform/services.h"
#include "eventually.h"
#include "fake_neighbours.h"
#include "test_app.h"
#include "platform/sim/overlay_surface.h"
#include "platform/sim/screen_capture.h"

namespace norlet::native_screenshot {
namespace {

using platform::Hwnd;
using platform::Monitor;
using platform::Point;
using platform::Rect;

// Right and bottom edges are exclusive: x = 1919 is still on main and x = 1920 is on right. A
// cursor outside every monitor, as at 9000, 9000, counts as no cursor and gives the primary. An
// empty list gives no monitor, even with a cursor.
TEST(ChooseMonitor, UnderTheCursorElsePrimaryElseFirst) {
  const Monitor left{{-1920, 0, 0, 1080}, {}, 1.0, false};
  const Monitor main{{0, 0, 1920, 1080}, {}, 1.0, true};
  const Monitor right{{1920, 0, 3840, 1080}, {}, 1.0, false};
  struct Case {
    std::vector<Monitor> monitors;
    std::optional<Point> cursor;
    std::optional<Rect> chosen;
  } cases[] = {
      {{main, right}, Point{1920, 10}, right.rect},  // the shared edge belongs to the right-hand one
      {{main, right}, Point{1919, 10}, main.rect},
      {{left, main}, Point{-5, 500}, left.rect},     // negative coordinates
      {{right, main}, std::nullopt, main.rect},      // no cursor: the primary
      {{right, left}, std::nullopt, right.rect},     // no primary: the first
      {{right, main}, Point{9000, 9000}, main.rect},
      {{}, Point{0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto m = choose_monitor(c.monitors, c.cursor);
    // Only the rectangles are compared, with a missing monitor mapped to nullopt, so the empty
    // list fits the same table.
    EXPECT_EQ(m ? std::optional<Rect>(m->rect) : std::nullopt, c.chosen);
  }
}

// Results are clipped to the monitor and counted from its top left corner, so 1000 is added to
// each x here: -800..-300 becomes 200..700. The own rectangle is passed in already relative to the
// monitor.
TEST(CollectWindowRects, FiltersSizesRepeatsAndPutsTheOwnWindowFirst) {
  const Rect monitor{-1000, 0, 0, 800};  // left of the primary
  constexpr std::uint32_t kOwn = 77;
  std::vector<platform::ScreenWindow> list;  // front-most first, as the display lists them
  // The returned reference points into the vector and holds only until the next call, which may
  // reallocate. Set flags on it in the same statement.
  auto window = [&](Rect r, std::string cls = "App", std::string title = "t", std::uint32_t pid = 4242) -> auto& {
    platform::ScreenWindow w;
    w.id = list.size() + 1;
    w.frame = r, w.class_name = std::move(cls), w.title = std::move(title), w.process_id = pid;
    return list.emplace_back(std::move(w));
  };
  window({-990, 10, -10, 790});   // the own window's rectangle: moved to the front
  window({-800, 10, -300, 310});
  window({-800, 10, -300, 310});  // the same right after: one entry
  window({-800, 10, -300, 310}, "Mine", "t", kOwn);  // our own process (the overlay, the hidden widget)
  window({-700, 600, -100, 800}, "Panel", "").taskbar = true;  // the taskbar stays untitled
  window({-600, 0, -100, 40}, "Panel", "").taskbar = true;     // too low anyway
  window({-500, 500, -300, 600}, "Tip", "").tool_window = true;  // an untitled tool window
  window({-500, 500, -300, 600}, "Desk", "desktop").desktop = true;  // the desktop itself
  window({-500, 500, -300, 600}, "");                       // no class
  window({-39, 300, 400, 400});                                // 39 shown: out
  // Clipping to -40..0 leaves 960..1000 on the monitor. The shown width may be as small as 40,
  // while the window at 79 wide below fails on its full width.
  window({-40, 100, 400, 200});                                // 40 x 100 on the monitor: kept
  window({-900, 100, -821, 200});                              // 79 wide: out
  window({-900, 100, -820, 150});                              // 80 x 50: kept
  // Only a repeat next to its twin is merged. Other kept windows lie between this one and the
  // first, so the rectangle appears twice in the result.
  window({-800, 10, -300, 310});                               // the same again further down: kept
  const Rect own{10, 10, 990, 790};
  auto rects = collect_window_rects(list, kOwn, monitor, own);
  EXPECT_EQ(rects, (std::vector<Rect>{own, {200, 10, 700, 310}, {300, 600, 900, 800}, {960, 100, 1000, 200},
                                      {100, 100, 180, 150}, {200, 10, 700, 310}}));
  // A failed listing still sends the own window's rectangle.
  EXPECT_EQ(collect_window_rects({}, kOwn, monitor, own), std::vector<Rect>{own});
}

// Members are built from top to bottom and destroyed in reverse. The app reference points into
// running, so running has to stay above it.
struct CaptureFixture : ::testing::Test {
  NeighbourReset reset;
  test::RunningApp running;
  framework::App& app = running.app();
  std::shared_ptr<test::FakeWidgets> widgets = test::fake_slot<test::FakeWidgets>();
  std::shared_ptr<platform::sim::ScreenCapture> screen = std::make_shared<platform::sim::ScreenCapture>();
  std::shared_ptr<platform::sim::OverlaySurface> surface = std::make_shared<platform::sim::OverlaySurface>();
  std::shared_ptr<OverlayService> overlay;
  std::shared_ptr<platform::ScreenCapture> saved_capture = platform::services().screen_capture;

  void SetUp() override {
    OverlayOptions options;
    options.surface = surface;
    // The lambda holds its own shared pointer to the screen, so the cursor source lives as long as
    // the overlay that asks it.
    options.cursor = [s = screen] { return s->cursor_position(); };
    overlay = std::make_shared<OverlayService>(app.desktop(), options);
    // The three numbers are red, green and blue. A test that needs to tell two captures apart
    // fills the screen again with another colour.
    screen->fill({0, 0, 1920, 1080}, 10, 200, 30);
  }
  // A session left open by a test is cancelled here: the command is queued first, then the overlay
  // is woken to read it, then a turn is awaited. The null check is needed because a test may have
  // dropped the overlay.
  void TearDown() override {
    if (overlay && overlay->window_visible()) {
      (void)overlay->queue(Cancel{});
      overlay->wake(kWakeCancel);
      overlay->turn().wait();
    }
    // The flag falls some time after the session ends. Without this wait a following start could
    // find it still up and be refused.
    test::eventually([] { return !widget_flags().screenshot_suspended.load(); });
  }
  // The result has three outcomes: true for a new session, false when the overlay is already open,
  // and an error text when the start failed. The reply is optional.
  std::expected<bool, std::string> start(std::shared_ptr<CaptureReply> reply = nullptr) {
    return start_native_screenshot(app, {overlay, screen}, std::move(reply));
  }
};

TEST_F(CaptureFixture, StartsASessionOfTheWholeMonitorAndAnswersNullWhenOpen) {
  const auto first_id = next_session_id_for_test();
  auto started = start();
  ASSERT_TRUE(started);
  EXPECT_TRUE(*started);
  // The overlay handles the new session in its own turn, so the snapshot is read only after one
  // has passed.
  overlay->turn().wait();
  auto snap = overlay->snapshot();
  EXPECT_EQ(snap.session_id, first_id);
  EXPECT_EQ(app.desktop().window_rect(overlay->hwnd()), (Rect{0, 0, 1920, 1080}));
  EXPECT_TRUE(widget_flags().screenshot_suspended.load());
  // Open already: to the front, false, no id used, the reply dropped unanswered.
  int answers = 0;
  auto reply = std::make_shared<CaptureReply>([&](std::optional<CapturedImage> image) {
    ++answers;
    EXPECT_FALSE(image);
  });
  auto again = start(reply);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  EXPECT_EQ(next_session_id_for_test(), first_id + 1);
  // This releases the test's reference. The second start kept none, so the reply is destroyed here
  // and answers with no image, exactly once.
  reply.reset();
  EXPECT_EQ(answers, 1);
}

TEST_F(CaptureFixture, FailuresReportTheirTextAndRestoreTheDayWidget) {
  // Another capture holds the day widget: nothing else happens.
  widget_flags().screenshot_suspended = true;
  // The flag was raised by hand, as if by another holder. The refused start must leave it up,
  // since lowering it would bring the widget back into the other capture.
  auto held = start();
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error(), "a screenshot widget suspension is already active");
  EXPECT_TRUE(widget_flags().screenshot_suspended.load());
  widget_flags().screenshot_suspended = false;

  // A failed capture uses no id; a failed overlay does.
  const auto id = next_session_id_for_test();
  // The capture comes before the session id is taken, so this failure leaves the next id
  // unchanged. The flag is polled because the widget is restored after start has returned.
  screen->fail_captures("no display");
  auto failed = start();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "capture monitor: no display");
  EXPECT_TRUE(test::eventually([] { return !widget_flags().screenshot_suspended.load(); }));
  EXPECT_EQ(next_session_id_for_test(), id);
  screen->fail_captures(std::nullopt);

  OverlayOptions broken;
  broken.fail_window_for_test = true;
  // Capturing works again, so this start gets as far as taking an id and then fails on the window.
  // That is why the next id is one higher.
  overlay = std::make_shared<OverlayService>(app.desktop(), broken);
  auto no_window = start();
  ASSERT_FALSE(no_window);
  EXPECT_EQ(no_window.error(), "create native screenshot window failed");
  EXPECT_EQ(next_session_id_for_test(), id + 1);
  EXPECT_TRUE(test::eventually([] { return !widget_flags().screenshot_suspended.load(); }));
  // With no overlay left, TearDown skips the cancel.
  overlay.reset();
}

// The display's wait for this test's application, taken away again at the end.
struct OffScreenWait {
  framework::App& app;
  OffScreenWait(framework::App& a, framework::OffScreenWait wait) : app(a) { framework::set_off_screen_wait(app, std::move(wait)); }
  // The wait may refer to locals of the test, so it must be gone before they are. Declare this
  // object after the locals its callback uses, as destruction runs in reverse.
  ~OffScreenWait() { framework::set_off_screen_wait(app, nullptr); }
};

TEST_F(CaptureFixture, TheDayWidgetHidesDuringTheSessionAndComesBackAfter) {
  running.open_page("desktop-day");
  auto day = app.window("desktop-day");
  ASSERT_TRUE(day);
  app.run_on_main([&] { day->show(); }).wait();
  // The display takes the widget off the screen only after the model hid it:
  // the capture waits for that, and sees what the screen shows then.
  std::vector<std::string> waited;
  // The callback runs inside start, between hiding the widget and capturing. Returning true
  // reports that the windows have left the screen.
  OffScreenWait display(app, [&](const std::vector<std::shared_ptr<framework::Window>>& windows,
                                 std::chrono::steady_clock::time_point deadline) {
    for (const auto& w : windows) waited.push_back(w->label());
    EXPECT_FALSE(day->is_visible());
    EXPECT_LE(deadline - std::chrono::steady_clock::now(), std::chrono::milliseconds(200));
    // The new colour proves the order: a capture taken before the wait would give the fixture's
    // 10, 200, 30 instead of 90, 60, 30.
    screen->fill({0, 0, 1920, 1080}, 90, 60, 30);
    return true;
  });
  int styled = 0;
  widgets->on_force_transparent_compose = [&](framework::App&, framework::Window&, const std::string& label) {
    EXPECT_EQ(label, "desktop-day-screenshot-restore");
    ++styled;
  };
  std::optional<CapturedImage> answered;
  bool got = false;
  auto reply = std::make_shared<CaptureReply>([&](std::optional<CapturedImage> image) {
    answered = std::move(image);
    got = true;
  });
  screen->set_cursor(Point{500, 500});
  ASSERT_TRUE(start(reply).value_or(false));
  // The session now holds the reply alone.
  reply.reset();
  EXPECT_FALSE(day->is_visible());
  EXPECT_EQ(waited, std::vector<std::string>{"desktop-day"});
  overlay->turn().wait();
  // The helper takes lp before wp, the reverse of post_message, so that wp can be left out.
  auto post = [&](platform::Msg m, platform::LParam lp, platform::WParam wp = 0) {
    app.desktop().post_message(overlay->hwnd(), m, wp, lp);
  };
  // The drag from 100, 100 to 140, 130 selects 40 x 30 pixels, and Enter confirms it. The answered
  // image must have that size.
  post(platform::kWmLButtonDown, platform::make_lparam(100, 100), 1);
  post(platform::kWmMouseMove, platform::make_lparam(140, 130), 1);
  post(platform::kWmLButtonUp, platform::make_lparam(140, 130));
  post(platform::kWmKeyDown, 0, platform::kVkReturn);
  ASSERT_TRUE(test::eventually([&] { return got; }));
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->width, 40u);
  EXPECT_EQ(answered->height, 30u);
  EXPECT_EQ((std::vector<int>(answered->rgba.begin(), answered->rgba.begin() + 4)), (std::vector<int>{90, 60, 30, 255}));
  EXPECT_TRUE(test::eventually(
      [&] { return day->is_visible() && styled == 1 && !widget_flags().screenshot_suspended.load(); }));
}

TEST_F(CaptureFixture, ADayWidgetStillOnTheScreenAtTheBoundIsLoggedAndCapturedAnyway) {
  running.open_page("desktop-day");
  auto day = app.window("desktop-day");
  ASSERT_TRUE(day);
  app.run_on_main([&] { day->show(); }).wait();
  OffScreenWait display(app, [](const std::vector<std::shared_ptr<framework::Window>>&,
                                std::chrono::steady_clock::time_point) { return false; });
  // The capture of stderr ends before the first ASSERT, so an early return from the test cannot
  // leave it running.
  testing::internal::CaptureStderr();
  auto started = start();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started);
  EXPECT_TRUE(*started);
  EXPECT_NE(err.find("[screenshot] desktop-day still on the screen after 200 ms; capturing anyway\n"), std::string::npos)
      << err;
}

}  // namespace
}  // namespace norlet::native_screenshot
