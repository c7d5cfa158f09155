#include "native_screenshot/capture_start.h"

#include <gtest/gtest.h>

#include "core/neighbours.h"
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
    EXPECT_EQ(m ? std::optional<Rect>(m->rect) : std::nullopt, c.chosen);
  }
}

TEST(CollectWindowRects, FiltersSizesRepeatsAndPutsTheOwnWindowFirst) {
  platform::Desktop d;
  const Rect monitor{-1000, 0, 0, 800};  // left of the primary
  auto window = [&](Rect r, std::string cls = "App", std::uint32_t ex = 0, std::string title = "t",
                    std::uint32_t pid = 4242) {
    d.register_class({cls, nullptr, 0});
    platform::CreateParams p;
    p.class_name = cls;
    p.title = title;
    p.style = platform::kWsVisible | platform::kWsPopup;
    p.ex_style = ex;
    p.rect = r;
    p.process_id = pid;
    return d.create_window(p);
  };
  // Created bottom first: the last one is at the top of the z-order.
  window({-900, 100, -820, 150});                              // 80 x 50: kept
  window({-900, 100, -821, 200});                              // 79 wide: out
  window({-40, 100, 400, 200});                                // 40 x 100 on the monitor: kept
  window({-39, 300, 400, 400});                                // 39 shown: out
  window({-500, 500, -300, 600}, "Button");                    // out by class
  window({-500, 500, -300, 600}, "Tip", platform::kWsExToolWindow, "");  // untitled tool window
  window({-600, 0, -100, 40}, "Shell_TrayWnd", platform::kWsExToolWindow, "");  // too low anyway
  window({-700, 600, -100, 800}, "Shell_TrayWnd", platform::kWsExToolWindow, "");  // the taskbar stays
  window({-800, 10, -300, 310}, "Mine", 0, "t", d.own_process_id());  // our own process
  window({-800, 10, -300, 310});
  window({-800, 10, -300, 310});  // the same right after: one entry
  window({-990, 10, -10, 790});   // the own window's rectangle: moved to the front
  const Rect own{10, 10, 990, 790};
  auto rects = collect_window_rects(d, monitor, own);
  EXPECT_EQ(rects, (std::vector<Rect>{own, {200, 10, 700, 310}, {300, 600, 900, 800}, {960, 100, 1000, 200},
                                      {100, 100, 180, 150}}));
  EXPECT_EQ(collect_window_rects(d, monitor, std::nullopt).front(), own);
}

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
    options.cursor = [s = screen] { return s->cursor_position(); };
    overlay = std::make_shared<OverlayService>(app.desktop(), options);
    screen->fill({0, 0, 1920, 1080}, 10, 200, 30);
  }
  void TearDown() override {
    if (overlay && overlay->window_visible()) {
      (void)overlay->queue(Cancel{});
      overlay->wake(kWakeCancel);
      overlay->turn().wait();
    }
    test::eventually([] { return !widget_flags().screenshot_suspended.load(); });
  }
  std::expected<bool, std::string> start(std::shared_ptr<CaptureReply> reply = nullptr) {
    return start_native_screenshot(app, {overlay, *screen}, std::move(reply));
  }
};

TEST_F(CaptureFixture, StartsASessionOfTheWholeMonitorAndAnswersNullWhenOpen) {
  const auto first_id = next_session_id_for_test();
  auto started = start();
  ASSERT_TRUE(started);
  EXPECT_TRUE(*started);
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
  reply.reset();
  EXPECT_EQ(answers, 1);
}

TEST_F(CaptureFixture, FailuresReportTheirTextAndRestoreTheDayWidget) {
  // Another capture holds the day widget: nothing else happens.
  widget_flags().screenshot_suspended = true;
  auto held = start();
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error(), "a screenshot widget suspension is already active");
  EXPECT_TRUE(widget_flags().screenshot_suspended.load());
  widget_flags().screenshot_suspended = false;

  // A failed capture uses no id; a failed overlay does.
  const auto id = next_session_id_for_test();
  screen->fail_captures("no display");
  auto failed = start();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "capture monitor: no display");
  EXPECT_TRUE(test::eventually([] { return !widget_flags().screenshot_suspended.load(); }));
  EXPECT_EQ(next_session_id_for_test(), id);
  screen->fail_captures(std::nullopt);

  OverlayOptions broken;
  broken.fail_window_for_test = true;
  overlay = std::make_shared<OverlayService>(app.desktop(), broken);
  auto no_window = start();
  ASSERT_FALSE(no_window);
  EXPECT_EQ(no_window.error(), "create native screenshot window failed");
  EXPECT_EQ(next_session_id_for_test(), id + 1);
  EXPECT_TRUE(test::eventually([] { return !widget_flags().screenshot_suspended.load(); }));
  overlay.reset();
}

TEST_F(CaptureFixture, TheDayWidgetHidesDuringTheSessionAndComesBackAfter) {
  running.open_page("desktop-day");
  auto day = app.window("desktop-day");
  ASSERT_TRUE(day);
  app.run_on_main([&] { day->show(); }).wait();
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
  reply.reset();
  EXPECT_FALSE(day->is_visible());
  overlay->turn().wait();
  auto post = [&](platform::Msg m, platform::LParam lp, platform::WParam wp = 0) {
    app.desktop().post_message(overlay->hwnd(), m, wp, lp);
  };
  post(platform::kWmLButtonDown, platform::make_lparam(100, 100), 1);
  post(platform::kWmMouseMove, platform::make_lparam(140, 130), 1);
  post(platform::kWmLButtonUp, platform::make_lparam(140, 130));
  post(platform::kWmKeyDown, 0, platform::kVkReturn);
  ASSERT_TRUE(test::eventually([&] { return got; }));
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->width, 40u);
  EXPECT_EQ(answered->height, 30u);
  EXPECT_EQ((std::vector<int>(answered->rgba.begin(), answered->rgba.begin() + 4)), (std::vector<int>{10, 200, 30, 255}));
  EXPECT_TRUE(test::eventually(
      [&] { return day->is_visible() && styled == 1 && !widget_flags().screenshot_suspended.load(); }));
}

}  // namespace
}  // namespace norlet::native_screenshot
