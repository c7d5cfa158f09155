// Spreading the month over its work area and back, and the docking test the
// day page asks before it drags the month along.
#include <gtest/gtest.h>

#include "month_app.h"

namespace norlet::widgets::testing {
namespace {

// Opens the day and then the month before a case runs, so a case starts with both windows present.
// rect() dereferences the month's outer rectangle without a check, so it may be called only while
// the month window exists and the framework still answers for it.
struct Maximize : MonthApp {
  Maximize() {
    open_day();
    open_month();
    take_events();
  }
  Rect rect() { return *month()->outer_rect(); }
  // Takes edges, not a size: {300, 50, 980, 950} becomes position 300,50 and size 680 x 900. The
  // flush comes last so that both requests are worked off before the case reads the rectangle.
  void place(Rect r) {
    month()->set_position(r.left, r.top);
    month()->set_size(r.width(), r.height());
    flush();
  }
};

TEST(MonthMaximize, ThereAndBackToTheExactRectangle) {
  Maximize m;
  // The work area is 40 pixels shorter than the monitor. Without that difference, spreading over
  // the whole monitor would pass as well.
  m.d().set_monitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true}});  // a task bar at the bottom
  m.place({300, 50, 980, 950});
  EXPECT_EQ(m.invoke("desktop_month_is_maximized"), "false");
  EXPECT_EQ(m.invoke("toggle_desktop_month_maximized"), "true");
  EXPECT_EQ(m.rect(), (Rect{0, 0, 1920, 1040})) << "ends at the task bar's top edge";
  EXPECT_EQ(m.invoke("desktop_month_is_maximized"), "true");
  // Counted before the toggle back, so the one line belongs to the maximizing half.
  EXPECT_EQ(m.err_count("[desktop-month-maximize] force_no_border hr=0x0"), 1);
  EXPECT_EQ(m.invoke("toggle_desktop_month_maximized"), "false");
  EXPECT_EQ(m.rect(), (Rect{300, 50, 980, 950}));
  EXPECT_FALSE(m.rt().month_restore_rect.get()) << "restoring takes the rectangle";
}

TEST(MonthMaximize, HidingKeepsTheRectangleAndTheNextToggleMaximizesAgain) {
  Maximize m;
  m.place({300, 50, 980, 950});
  m.invoke("toggle_desktop_month_maximized");
  // A hide that does not come from the user. The state query answers false afterwards, yet the
  // saved rectangle survives it.
  m.invoke("close_desktop_month_view", {{"userInitiated", false}});
  EXPECT_EQ(m.invoke("desktop_month_is_maximized"), "false");
  EXPECT_EQ(m.rt().month_restore_rect.get(), (Rect{300, 50, 980, 950}));
  m.invoke("toggle_desktop_month_view");
  // Placed differently from the first time, so a saved rectangle left over from the first toggle
  // can be told from a fresh one.
  m.place({100, 60, 780, 900});
  EXPECT_EQ(m.invoke("toggle_desktop_month_maximized"), "true");
  EXPECT_EQ(m.rt().month_restore_rect.get(), (Rect{100, 60, 780, 900})) << "overwritten with the current one";
}

TEST(MonthMaximize, EmbeddedIsResizableOnlyDuringTheToggle) {
  Maximize m;
  m.invoke("set_desktop_month_embedded", {{"embedded", true}});
  Hwnd h = m.month()->hwnd();
  std::vector<bool> seen;
  // The frame bit is there only for part of the toggle and cannot be read afterwards. The style is
  // therefore sampled each time the desktop model reports this window.
  m.d().set_observer([&](Hwnd w) {
    if (w == h) seen.push_back(m.d().style(h) & kWsThickFrame);
  });
  EXPECT_EQ(m.invoke("toggle_desktop_month_maximized"), "true");
  // The observer refers to locals that are destroyed before the fixture, so it must be gone before
  // the windows are torn down.
  m.d().set_observer(nullptr);
  EXPECT_NE(std::find(seen.begin(), seen.end(), true), seen.end()) << "resizable for the change";
  EXPECT_FALSE(m.d().style(h) & kWsThickFrame) << "and not after it";
}

TEST(MonthMaximize, FailuresLeaveTheFlags) {
  {
    Maximize none;
    none.on_main([&] { none.month()->close(); });
    EXPECT_EQ(none.invoke("toggle_desktop_month_maximized"), "err desktop-month not found");
    EXPECT_EQ(none.invoke("desktop_month_is_maximized"), "err desktop-month not found");
  }
  {
    Maximize nomon;
    // The month window exists but no monitor can be found for it. The toggle must give up before
    // it sets the maximized flag.
    nomon.d().set_monitors({});
    EXPECT_EQ(nomon.invoke("toggle_desktop_month_maximized"), "err desktop-month monitor not found");
    EXPECT_EQ(nomon.invoke("desktop_month_is_maximized"), "false");
  }

  // A restore whose position request fails has used up the rectangle.
  Maximize m;
  m.place({300, 50, 980, 950});
  m.invoke("toggle_desktop_month_maximized");
  // Read now because rect() goes through the framework, which stops answering after mark_closed().
  // The last check asks the desktop model instead.
  Rect spread = m.rect();
  m.month()->mark_closed();  // every framework request fails from here on
  // The toggle takes the saved rectangle first and then fails on the position request, so the
  // maximized flag is still set while the rectangle is gone.
  EXPECT_EQ(m.invoke("toggle_desktop_month_maximized"), "err window `desktop-month` position request failed");
  EXPECT_TRUE(m.rt().month_maximized.load());
  // The flag sends this call down the restoring path again. With no rectangle there is no request
  // to make, so it succeeds although the framework would refuse one.
  EXPECT_EQ(m.invoke("toggle_desktop_month_maximized"), "false") << "no rectangle: left where it is";
  EXPECT_EQ(m.d().window_rect(m.month()->hwnd()), spread);
}

TEST(MonthBounds, MovedAndSizedNeverBelowItsMinimumAndNotWhileEmbedded) {
  Maximize m;
  m.d().set_monitors({{{0, 0, 3840, 2160}, {0, 0, 3840, 2100}, 2.0, true}});
  auto bounds = [](int x, int y, int w, int h) { return Json{{"x", x}, {"y", y}, {"width", w}, {"height", h}}; };
  EXPECT_EQ(m.invoke("set_desktop_month_bounds", bounds(200, 100, 1500, 1300)), "null");
  // Sizes are physical pixels and are not multiplied by the scale of 2: 200 + 1500 = 1700 and 100
  // + 1300 = 1400.
  EXPECT_EQ(m.rect(), (Rect{200, 100, 1700, 1400}));
  // The position is taken as given while both sizes are raised to the minimum: 300 + 720 = 1020
  // and 120 + 840 = 960. A negative height is raised in the same way.
  EXPECT_EQ(m.invoke("set_desktop_month_bounds", bounds(300, 120, 10, -5)), "null");
  EXPECT_EQ(m.rect(), (Rect{300, 120, 1020, 960})) << "360 x 420 at 200 %";
  EXPECT_NE(m.invoke("set_desktop_month_bounds", {{"x", 1}, {"y", 2}, {"width", 900}}).find("missing required key height"),
            std::string::npos);
  EXPECT_EQ(m.rect(), (Rect{300, 120, 1020, 960})) << "a refused call changes nothing";

  m.invoke("set_desktop_month_embedded", {{"embedded", true}});
  // The size is well above the minimum, so the embedded mode is the reason for the refusal.
  EXPECT_EQ(m.invoke("set_desktop_month_bounds", bounds(0, 0, 2000, 2000)), "err desktop-month is embedded");
  EXPECT_EQ(m.rect(), (Rect{300, 120, 1020, 960}));
  m.on_main([&] { m.month()->close(); });
  EXPECT_EQ(m.invoke("set_desktop_month_bounds", bounds(0, 0, 2000, 2000)), "err desktop-month not found");
}

TEST(MonthPosition, DockedWithinAScaledTolerance) {
  struct Row {
    const char* name;
    double scale;
    int gap;  // physical pixels between the month's right edge and the day's left edge
    bool docked;
  };
  // The tolerance is 8 pixels times the scale and includes its limit: 8 passes and 9 fails at 100
  // %, 16 passes and 17 fails at 200 %.
  const Row rows[] = {
      {"4 px at 100 %", 1.0, 4, true},
      {"8 px at 100 %", 1.0, 8, true},
      {"9 px at 100 %", 1.0, 9, false},
      {"16 px at 200 %", 2.0, 16, true},
      {"17 px at 200 %", 2.0, 17, false},
  };
  for (const auto& r : rows) {
    Maximize m;
    m.d().set_monitors({{{0, 0, 3840, 2160}, {0, 0, 3840, 2100}, r.scale, true}});
    Rect day = *m.day()->outer_rect();
    // A month of 680 x 800 with its top level with the day's. For a gap of 4 its right edge is
    // day.left - 4 and its left edge day.left - 684; a docked month answers with that left and
    // top.
    m.place({day.left - r.gap - 680, day.top, day.left - r.gap, day.top + 800});
    std::string want = "[" + std::to_string(day.left - r.gap - 680) + "," + std::to_string(day.top) + "]";
    EXPECT_EQ(m.invoke("get_desktop_month_position"), r.docked ? want : "null") << r.name;
  }
  Maximize m;
  EXPECT_NE(m.invoke("get_desktop_month_position"), "null") << "opened beside the day: docked";
  // The flags are set directly so that the windows stay where they are, and the answer can change
  // only because of the flag.
  m.rt().month_embedded.store(true);
  EXPECT_EQ(m.invoke("get_desktop_month_position"), "null") << "embedded";
  m.rt().month_embedded.store(false);
  m.rt().month_hidden.store(true);
  EXPECT_EQ(m.invoke("get_desktop_month_position"), "null") << "hidden";
}

}  // namespace
}  // namespace norlet::widgets::testing
