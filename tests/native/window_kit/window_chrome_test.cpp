// Rounded popup chrome on the desktop model: corner sizes, regions, and the
// re-apply a moment later.
#include <gtest/gtest.h>

#include "window_kit/window_chrome.h"
#include "window_kit/window_helpers.h"
#include "virtual_app.h"

namespace norlet {
namespace {
using namespace window_kit;

TEST(CornerEllipse, TwiceTheRadiusScaledAndRoundedAwayFromZero) {
  // The result is 2 * radius * scale, rounded and then kept between 1 and the largest int. 15 at
  // 1.25 gives 37.5 and so 38; 0.4 at 1 gives 0.8 and so 1. Zero and NaN end at 1, and 1e12 stops
  // at 2147483647.
  const std::tuple<double, double, int> cases[] = {
      {14, 1.5, 42}, {15, 1.25, 38}, {0, 1, 1}, {0.4, 1, 1}, {15, 1, 30}, {std::nan(""), 1, 1}, {1e12, 1, 2147483647},
  };
  for (auto [radius, scale, d] : cases) EXPECT_EQ(corner_ellipse(radius, scale), d) << radius << " @" << scale;
}

struct Chrome : testing::Test {
  test::VirtualApp v;
  framework::App& app = v.app();
  // Gives the window an exact size, since the expected regions are derived from it. The
  // insert-after argument is ignored because of the no-z-order flag.
  std::shared_ptr<framework::Window> open(const std::string& label, int w, int h) {
    auto win = v.open(label);
    app.desktop().set_window_pos(win->hwnd(), 0, 100, 100, w, h, platform::kSwpNoZOrder | platform::kSwpNoActivate);
    return win;
  }
};

// Three calls on one window, each adding to what the last one left. The captured log is compared
// whole, so it also shows which steps did not run: none for dark, corners alone without
// round_window, then border and region too.
TEST_F(Chrome, RoundChromeLightWithRegionAndDarkUntouched) {
  auto w = open("edit-todo-1", 300, 200);
  testing::internal::CaptureStderr();
  apply_round_chrome(app, *w, "edit-todo-1", /*dark=*/true, /*round_window=*/true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(window_background(app, *w), kTransparent);
  EXPECT_FALSE(app.desktop().window_region(w->hwnd()));

  testing::internal::CaptureStderr();
  apply_round_chrome(app, *w, "edit-todo-1", false, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[edit-todo-1] prefer_round_corners hr=0x0\n");
  EXPECT_EQ(window_background(app, *w), kLightWindowBackground);
  EXPECT_EQ(app.desktop().dwm_get_attribute(w->hwnd(), platform::kDwmwaWindowCornerPreference).value(),
            platform::kDwmwcpRound);
  EXPECT_FALSE(app.desktop().window_region(w->hwnd()));

  testing::internal::CaptureStderr();
  apply_round_chrome(app, *w, "edit-todo-1", false, true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[edit-todo-1] prefer_round_corners hr=0x0\n[edit-todo-1] force_no_border hr=0x0\n"
            "[edit-todo-1] SetWindowRgn round ok=1 size=300x200 d=28\n");
  auto region = app.desktop().window_region(w->hwnd());
  ASSERT_TRUE(region);
  EXPECT_EQ(region->bounds, (platform::Rect{0, 0, 300, 200}));
  // At scale 1 a radius of 14 gives this diameter of 28, and the region has exactly the window's
  // size.
  EXPECT_EQ(region->ellipse_w, 28);
  EXPECT_EQ(app.desktop().dwm_get_attribute(w->hwnd(), platform::kDwmwaBorderColor).value(), platform::kDwmwaColorNone);
}

TEST_F(Chrome, PopupChromeNowAndAgain200msLater) {
  auto w = open("reminder-card-9", 300, 200);
  int borderless = 0;
  // Installed after the window is open, so the count starts with the call under test.
  test::fake_slot<test::FakeWidgets>()->on_enforce_borderless_widget_chrome = [&](framework::App&, framework::Window&, const std::string&) {
    ++borderless;
  };
  // Taken before the call, so that base + 1 stands for the sleeping repeat and not for a loop that
  // was already waiting.
  int base = v.sleepers();
  enforce_popup_chrome(app, *w, "reminder-card-9");
  EXPECT_EQ(borderless, 1);
  auto region = app.desktop().window_region(w->hwnd());
  ASSERT_TRUE(region);
  // Unlike the region of apply_round_chrome, this one is a pixel larger than the window each way:
  // 300x200 gives 301x201.
  EXPECT_EQ(region->bounds, (platform::Rect{0, 0, 301, 201}));
  EXPECT_EQ(region->ellipse_w, 30);

  // The card is resized meanwhile: the repeat measures it again.
  app.desktop().set_window_pos(w->hwnd(), 0, 0, 0, 320, 220, platform::kSwpNoMove | platform::kSwpNoZOrder);
  ASSERT_TRUE(v.wait_sleepers(base + 1));
  // One millisecond short of the delay nothing may have run; the next one completes the 200.
  v.advance(199);
  EXPECT_EQ(borderless, 1);
  v.advance(1);
  EXPECT_TRUE(test::eventually([&] { return borderless == 2; }));
  EXPECT_EQ(app.desktop().window_region(w->hwnd())->bounds, (platform::Rect{0, 0, 321, 221}));
}

TEST_F(Chrome, RepeatFindsNoWindowWhenTheCardClosed) {
  auto w = open("reminder-card-2", 300, 200);
  int base = v.sleepers();
  enforce_popup_chrome(app, *w, "reminder-card-2");
  // Closed while the repeat is still pending, so the repeat wakes to a label that no longer has a
  // window.
  w->close();
  ASSERT_TRUE(v.wait_sleepers(base + 1));
  v.advance(200);
  EXPECT_FALSE(app.window("reminder-card-2"));
}

}  // namespace
}  // namespace norlet
