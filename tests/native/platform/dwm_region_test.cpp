/*
 * Checks what the simulated compositor, window regions and monitors report to callers that decide
 * whether a widget is covered, how it is shaped and how it is scaled. Results of the compositor
 * calls can be set to fail through set_dwm_result, and several tests use that to pin down the
 * fallback a caller will see. Regions are counted while the caller still owns them, so a leak
 * shows up as a live count above zero.
 */
#include <gtest/gtest.h>

#include "fixture.h"

namespace norlet::platform {
namespace {

using testing::DesktopFixture;

// The covering test the widgets run, reduced to what the model must answer:
// other visible, unminimized, uncloaked windows, by their visual rectangle,
// sampled on a 10 x 10 grid over the widget.
int covered_samples(Desktop& d, Hwnd widget) {
  auto wr = d.window_rect(widget);
  std::vector<Rect> candidates;
  for (auto& s : d.top_level_snapshot()) {
    if (s.hwnd == widget || !(s.style & kWsVisible) || (s.style & kWsMinimize)) continue;
    auto cloaked = d.dwm_get_attribute(s.hwnd, kDwmwaCloaked);
    // A failed query has no value and therefore falls through, so the window counts as not
    // cloaked.
    if (cloaked && *cloaked) continue;
    auto bounds = d.dwm_extended_frame_bounds(s.hwnd);
    // When the compositor gives no frame bounds, the plain window rectangle is used instead.
    Rect r = bounds ? *bounds : s.rect;
    if (!r.empty()) candidates.push_back(r);
  }
  int n = 0;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) {
      // Samples sit in the middle of each grid cell: for a width of 200 they fall at 10, 30 and so
      // on up to 190.
      Point p{wr->left + (2 * i + 1) * wr->width() / 20, wr->top + (2 * j + 1) * wr->height() / 20};
      for (auto& r : candidates)
        if (r.contains(p)) {
          // A point counts once, however many windows lie over it.
          ++n;
          break;
        }
    }
  return n;
}

TEST(Compositor, CloakedWindowIsSkippedByTheCoverTest) {
  struct Case {
    const char* name;
    std::uint32_t cloak;
    HResult cloak_query;
    // The cover starts at x = 100 over a widget 200 wide, so five of the ten columns are hidden: 5
    // x 10 = 50.
    int covered;
  };
  const Case cases[] = {
      {"visible cover", 0, kSOk, 50},
      {"cloaked by the shell", kDwmCloakedShell, kSOk, 0},
      {"cloaked by the app", kDwmCloakedApp, kSOk, 0},
      {"cloak query fails: counts as not cloaked", kDwmCloakedShell, kDwmECompositionDisabled, 50},
  };
  for (const auto& c : cases) {
    DesktopFixture f;
    Hwnd widget = f.window("widget", {0, 0, 200, 200}, 0, kWsPopup);
    Hwnd cover = f.window("cover", {100, 0, 300, 200}, 0, kWsPopup);
    f.d.set_cloaked(cover, c.cloak);
    f.d.set_dwm_result(kDwmwaCloaked, c.cloak_query);
    EXPECT_EQ(covered_samples(f.d, widget), c.covered) << c.name;
  }
}

TEST(Compositor, FrameBoundsExcludeInvisibleBorders) {
  DesktopFixture f;
  Hwnd framed = f.window("framed", {100, 100, 500, 400}, 0, kWsOverlappedWindow);
  Hwnd popup = f.window("popup", {100, 100, 500, 400}, 0, kWsPopup);
  // A framed window loses 7 pixels on the left, right and bottom but none at the top: 100 + 7 =
  // 107, 500 - 7 = 493 and 400 - 7 = 393. A popup has no such border.
  EXPECT_EQ(f.d.dwm_extended_frame_bounds(framed), (Rect{107, 100, 493, 393}));
  EXPECT_EQ(f.d.dwm_extended_frame_bounds(popup), (Rect{100, 100, 500, 400}));
  f.d.set_dwm_result(kDwmwaExtendedFrameBounds, kEHandle);
  EXPECT_FALSE(f.d.dwm_extended_frame_bounds(framed).has_value());
}

TEST(Compositor, AttributesAnswerConfigurableResults) {
  DesktopFixture f;
  Hwnd w = f.window("w", {0, 0, 100, 100}, 0, kWsPopup);
  EXPECT_EQ(f.d.dwm_set_attribute(w, kDwmwaWindowCornerPreference, kDwmwcpDoNotRound), kSOk);
  EXPECT_EQ(f.d.dwm_get_attribute(w, kDwmwaWindowCornerPreference), kDwmwcpDoNotRound);
  EXPECT_EQ(f.d.dwm_set_attribute(w, kDwmwaNcRenderingPolicy, kDwmncrpDisabled), kSOk);
  EXPECT_EQ(f.d.dwm_set_attribute(w, kDwmwaCaptionColor, 0x1B0F0A), kSOk);
  // The failure is tied to one attribute and hits both setting and reading it.
  f.d.set_dwm_result(kDwmwaBorderColor, kEInvalidArg);
  EXPECT_EQ(f.d.dwm_set_attribute(w, kDwmwaBorderColor, kDwmwaColorNone), kEInvalidArg);
  EXPECT_EQ(f.d.dwm_get_attribute(w, kDwmwaBorderColor).error(), kEInvalidArg);
  EXPECT_EQ(f.d.dwm_set_attribute(0, kDwmwaCaptionColor, 0), kEHandle);
  EXPECT_EQ(f.d.dwm_extend_frame(w, {-1, -1, -1, -1}), kSOk);
  EXPECT_EQ(f.d.dwm_frame_margins(w)->left, -1);
  // A result stored under 0 applies to extending the frame; setting attributes still succeeds, as
  // the cloak below shows.
  f.d.set_dwm_result(0, kDwmECompositionDisabled);
  EXPECT_EQ(f.d.dwm_extend_frame(w, {-1, -1, -1, -1}), kDwmECompositionDisabled);
  EXPECT_EQ(f.d.dwm_set_attribute(w, kDwmwaCloak, 1), kSOk);
  EXPECT_TRUE(f.d.state(w)->cloaked);
}

TEST(Regions, ShapesAndOwnership) {
  DesktopFixture f;
  Hwnd w = f.window("w", {0, 0, 300, 200}, 0, kWsPopup);
  // One pixel wider and higher than the 300 x 200 window, which is why x = 300 is still inside the
  // region.
  Hrgn round = f.d.create_round_rect_region(0, 0, 301, 201, 30, 30);
  EXPECT_EQ(f.d.live_regions(), 1u);
  EXPECT_EQ(f.d.set_window_region(0, round, true), 0) << "a failed set leaves the region with the caller";
  EXPECT_EQ(f.d.live_regions(), 1u);
  EXPECT_EQ(f.d.set_window_region(w, round, true), 1);
  EXPECT_EQ(f.d.live_regions(), 0u) << "the window owns it now";
  auto r = f.d.window_region(w);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->bounds, (Rect{0, 0, 301, 201}));
  EXPECT_FALSE(r->contains({0, 0})) << "corner cut";
  // A corner diameter of 30 means a radius of 15, so the top edge is whole again from x = 15.
  EXPECT_TRUE(r->contains({15, 0}));
  EXPECT_TRUE(r->contains({150, 100}));
  EXPECT_TRUE(r->contains({300, 100})) << "the extension column";
  // Only the successful set redrew the window.
  EXPECT_EQ(f.d.redraw_count(w), 1);
  Region ellipse{Region::Kind::Ellipse, {0, 0, 100, 50}, 0, 0};
  EXPECT_TRUE(ellipse.contains({50, 25}));
  EXPECT_FALSE(ellipse.contains({2, 2}));
  // Passing 0 takes the region off the window, which is a success and not an error.
  EXPECT_EQ(f.d.set_window_region(w, 0, true), 1);
  EXPECT_FALSE(f.d.window_region(w));
  // This region is never handed to a window, so the caller has to delete it.
  Hrgn leak = f.d.create_elliptic_region(0, 0, 10, 10);
  EXPECT_TRUE(f.d.delete_region(leak));
  EXPECT_EQ(f.d.live_regions(), 0u);
}

TEST(Monitors, WorkAreasScaleAndDpi) {
  DesktopFixture f;
  f.d.set_monitors({{{0, 0, 2880, 1620}, {0, 0, 2880, 1560}, 1.5, true},
                    {{2880, 0, 4800, 1080}, {2880, 0, 4800, 1040}, 1.0, false}});
  Hwnd left = f.window("left", {100, 100, 400, 400}, 0, kWsPopup);
  Hwnd right = f.window("right", {3000, 100, 3400, 400}, 0, kWsPopup);
  // 96 dots per inch at scale 1.0, so 1.5 gives 144.
  EXPECT_EQ(f.d.dpi_for_window(left), 144u);
  EXPECT_EQ(f.d.dpi_for_window(right), 96u);
  EXPECT_EQ(f.d.work_area(), (Rect{0, 0, 2880, 1560}));
  // Monitor handles are 1 and 2, in the order of the list above; 0 means no monitor holds the
  // point.
  EXPECT_EQ(f.d.monitor_from_point({0, 0}, kMonitorDefaultToNull), 1u);
  EXPECT_EQ(f.d.monitor_from_point({-5, -5}, kMonitorDefaultToNull), 0u);
  EXPECT_EQ(f.d.monitor_from_point({9000, 10}, kMonitorDefaultToNearest), 2u);
  EXPECT_EQ(f.d.monitor_from_point({9000, 10}, kMonitorDefaultToPrimary), 1u);
  f.d.set_dpi_query_supported(false);
  EXPECT_EQ(f.d.dpi_for_window(left), 0u) << "callers fall back to the device context";
  f.d.show_window(left, kSwShowMaximized);
  // Maximizing fills the work area, so the height is 1560 and not the monitor's 1620; restoring
  // brings back the earlier rectangle.
  EXPECT_EQ(f.d.window_rect(left), (Rect{0, 0, 2880, 1560}));
  f.d.show_window(left, kSwRestore);
  EXPECT_EQ(f.d.window_rect(left), (Rect{100, 100, 400, 400}));
}

}  // namespace
}  // namespace norlet::platform
