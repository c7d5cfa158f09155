// The toggle-day key in the real application: where the widget stands
// decides whether it is shown, promoted, put back on the desk or hidden.
#include <gtest/gtest.h>

#include "widget_app.h"
#include "widgets/day_lifecycle.h"
#include "widgets/promotion.h"
#include "widgets/toggle_day.h"
#include "widgets/window_styles.h"

namespace norlet::widgets::testing {
namespace {

struct Toggle : WidgetApp {
  Toggle() {
    if (!app().window(kDayLabel)) open_desktop_day(app());
    flush();
    day = app().window(kDayLabel);  // at (1444, 20)-(1912, 1020)
  }
  void press() { on_main([&] { toggle_day_action(app()); }); }
  bool covered() {
    return on_main([&] { return day_widget_covered(app(), *day); });
  }
  int errs(const std::string& part) {
    std::lock_guard lock(lines->mutex);
    return static_cast<int>(std::count_if(lines->err.begin(), lines->err.end(),
                                          [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }
  std::shared_ptr<framework::Window> day;
};

TEST(ToggleDay, CoverTestCountsOnlyRealWindows) {
  struct Row {
    const char* name;
    Rect cover;
    bool ime;
    bool covered;
    const char* line;
  };
  const Row rows[] = {
      {"exactly half", {1444, 0, 1678, 1080}, false, false, "50/100 = 50% (threshold 60%) hits=1"},
      {"six tenths", {1444, 0, 1725, 1080}, false, true, "60/100 = 60% (threshold 60%) hits=1"},
      {"an input-method window", {1400, 0, 1920, 1080}, true, false, "0/100 = 0% (threshold 60%) hits=0"},
  };
  for (const auto& r : rows) {
    Toggle t;
    if (r.ime) {
      t.shell->open_ime_window(r.cover);
    } else {
      t.shell->open_app({"e", "Notepad", r.cover});
    }
    EXPECT_EQ(t.covered(), r.covered) << r.name;
    EXPECT_EQ(t.errs(std::string("[widget-cover] desktop-day rect=(1444,20)-(1912,1020) ") + r.line), 1) << r.name;
  }
  Toggle t;
  EXPECT_FALSE(t.covered()) << "only the desktop lies beneath";
  t.day->set_position(-32000, -32000);
  t.flush();
  t.shell->open_app({"e", "Notepad", {-32100, -32100, 0, 0}});
  EXPECT_FALSE(t.covered()) << "a widget off-screen is never covered";
}

TEST(ToggleDay, OnTheDesk) {
  struct Row {
    const char* name;
    bool promoted;
    Rect app;  // empty: none
    bool app_in_front;
    bool promoted_after;
    bool hidden_after;
  };
  const Row rows[] = {
      {"uncovered", false, {}, true, false, true},
      {"mostly covered", false, {1300, 0, 1920, 1040}, true, true, false},
      {"promoted, an overlapping app in front", true, {1300, 0, 1920, 1040}, true, true, false},
      {"promoted, nothing over it", true, {0, 0, 500, 500}, true, false, false},
  };
  for (const auto& r : rows) {
    Toggle t;
    if (r.promoted) t.on_main([&] { elevate_widget(t.app(), kDayLabel); });
    if (!r.app.empty()) t.shell->open_app({"e", "Notepad", r.app});  // opened last: in front
    t.press();
    EXPECT_EQ(t.rt().day_elevated.load(), r.promoted_after) << r.name;
    EXPECT_EQ(t.rt().day_user_hidden.load(), r.hidden_after) << r.name;
    if (r.promoted && r.promoted_after) {
      EXPECT_EQ(t.lines->count("[day-shortcut] elevated desktop-day is behind foreground app -> reraise"), 1);
    }
  }
}

TEST(ToggleDay, AHiddenOrMissingWidgetIsShownAndPutOnTheDesk) {
  for (bool missing : {false, true}) {
    Toggle t;
    if (missing) {
      t.day->close();
      t.flush();
    } else {
      t.on_main([&] { hide_desktop_day_offscreen(t.app()); });
    }
    t.press();
    auto day = t.app().window(kDayLabel);
    ASSERT_TRUE(day);
    EXPECT_FALSE(t.rt().day_user_hidden.load());
    EXPECT_GT(day->outer_rect()->left, 0);
    EXPECT_EQ(t.lines->count("[summon-desktop] view=desktop-day was_elevated=false sunk_before_raise=false "
                             "sunk_after_raise=false rescue_action=notopmost-top rescue_ok=true"),
              1)
        << missing;
    EXPECT_EQ(t.lines->count("reason=desktop-summon"), 1);
  }
}

// Win+D lifts the desktop over the widget and hides it (normal mode: no
// protection yet). One press shows it, finds the desktop still above after the
// plain raise, and rescues it topmost; from then on the widget guards itself
// against the next Win+D until the episode ends.
TEST(ToggleDay, AfterShowDesktopTheSummonRescues) {
  Toggle t;
  Hwnd editor = t.shell->open_app({"e", "Notepad", {100, 100, 700, 700}});
  t.shell->show_desktop();
  ASSERT_TRUE(t.shell->desktop_shown());
  ASSERT_FALSE(t.day->is_visible());
  t.rt().month_follows_day.store(true);
  t.press();
  EXPECT_EQ(t.lines->count("[summon-desktop] view=desktop-day was_elevated=false sunk_before_raise=true "
                           "sunk_after_raise=true rescue_action=force-raise rescue_ok=true sunk_after_rescue=false"),
            1);
  EXPECT_EQ(t.lines->count("[win-d-rescue]"), 0) << "a rescue that worked logs nothing of its own";
  EXPECT_TRUE(t.day->is_visible());
  EXPECT_TRUE(t.rt().day_had_explicit_rescue.load());
  EXPECT_TRUE(t.rt().day_had_show_desktop.load());
  EXPECT_FALSE(t.rt().month_follows_day.load()) << "the month stops following";
  auto& d = t.d();
  EXPECT_TRUE(d.ex_style(t.day->hwnd()) & kWsExTopmost);
  auto z = d.z_order();
  EXPECT_LT(std::find(z.begin(), z.end(), t.day->hwnd()), std::find(z.begin(), z.end(), t.shell->desktop_host()));

  // The explicit rescue switched the protection on: the desktop given back
  // and shown again, the shell's hide of the widget is stripped.
  t.shell->show_desktop();
  ASSERT_FALSE(d.is_iconic(editor));
  t.shell->show_desktop();
  EXPECT_TRUE(d.is_iconic(editor));
  EXPECT_TRUE(t.day->is_visible());
}

}  // namespace
}  // namespace norlet::widgets::testing
