// A drag of the day widget as its page makes it, with the move listener on as
// in the program: the month opened beside the day gives its position once, and
// every move carries it along, with the day's vertical correction.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "month_app.h"

namespace norlet::widgets::testing {
namespace {

struct Drag : MonthApp {
  explicit Drag(double scale) {
    auto px = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
    d().set_monitors({{{0, 0, px(1920), px(1080)}, {0, 0, px(1920), px(1040)}, scale, true}});
    open_day();
    open_month();
    // The page's stored size: the companions follow the day's new height and stand beside it again.
    invoke("set_desktop_day_size", {{"width", 468}, {"height", 600}});
  }
  Rect day_rect() { return *day()->outer_rect(); }
  Rect month_rect() { return *month()->outer_rect(); }
  // The start positions are read once; each step sends the start plus the pointer's delta.
  void drag(const std::vector<std::pair<int, int>>& deltas) {
    Json day0 = Json::parse(invoke("get_desktop_day_position"));
    Json month0 = Json::parse(invoke("get_desktop_month_position"));
    for (auto [dx, dy] : deltas) {
      Json args = {
          {"x", day0[0].get<int>() + dx}, {"y", day0[1].get<int>() + dy}, {"monthX", nullptr}, {"monthY", nullptr}};
      if (month0.is_array()) {
        args["monthX"] = month0[0].get<int>() + dx;
        args["monthY"] = month0[1].get<int>() + dy;
      }
      ASSERT_EQ(invoke("set_desktop_day_position", args), "null");
    }
  }
};

Rect shifted(Rect r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

TEST(DayDrag, TheMonthBesideTheDayFollowsEveryMoveOnce) {
  struct Row {
    double scale;
    std::vector<std::pair<int, int>> deltas;
    int want_dx, want_dy;  // where the pair ends, from where it started
  };
  const Row rows[] = {
      {1.0, {{-30, 10}, {-60, 30}, {-100, 80}}, -100, 80},
      {1.5, {{-45, 15}, {-150, 120}}, -150, 120},
      {1.0, {{-20, -5000}}, -20, 0},  // clamped at the top: the month takes the same correction
      {1.5, {{10, 5000}}, 10, 0},     // and at the bottom
  };
  for (const auto& r : rows) {
    Drag g(r.scale);
    Rect day0 = g.day_rect();
    Rect month0 = g.month_rect();
    ASSERT_EQ(month0.right, day0.left) << r.scale << ": opened flush against the day";
    ASSERT_EQ(month0.top, day0.top) << r.scale;
    // The top and bottom rows end at the clamp: 20 logical px inside the work area.
    int margin = static_cast<int>(std::lround(20 * r.scale));
    int bottom = static_cast<int>(std::lround(1040 * r.scale));
    int want_top = r.deltas.back().second < -1000  ? margin
                   : r.deltas.back().second > 1000 ? bottom - day0.height() - margin
                                                   : day0.top + r.want_dy;
    g.drag(r.deltas);
    EXPECT_EQ(g.day_rect(), (Rect{day0.left + r.want_dx, want_top, day0.right + r.want_dx, want_top + day0.height()}))
        << r.scale;
    EXPECT_EQ(g.month_rect(), shifted(month0, r.want_dx, want_top - day0.top)) << r.scale << ": still docked";
  }
}

TEST(DayDrag, AMonthPulledAwayStaysWhereItIs) {
  Drag g(1.0);
  Rect away = shifted(g.month_rect(), -40, 0);
  g.on_main([&] { g.month()->set_position(away.left, away.top); });
  EXPECT_EQ(g.invoke("get_desktop_month_position"), "null");
  Rect day0 = g.day_rect();
  g.drag({{-30, 40}, {-80, 60}});
  EXPECT_EQ(g.day_rect(), shifted(day0, -80, 60));
  EXPECT_EQ(g.month_rect(), away) << "neither the command nor the move listener takes it along";
}

}  // namespace
}  // namespace norlet::widgets::testing
