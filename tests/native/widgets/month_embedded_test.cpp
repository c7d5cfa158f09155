// Embedded mode in the real application: the switch, the icon cache read
// through the shell's process memory, the interaction grants and the watch
// for a press outside the month's context menu.
#include <gtest/gtest.h>

#include "month_app.h"
#include "platform/sim/desktop_windows.h"
#include "widgets/display_modes.h"
#include "widgets/month_embedded.h"
#include "widgets/month_icons.h"
#include "widgets/promotion.h"

namespace norlet::widgets::testing {
namespace {

// Opens the day widget and then the month, still in free mode. The closing take_events drops the
// events of the opening, so a test sees just those it causes itself. The handle h is read once and
// goes stale when a test closes the month.
struct Embedded : MonthApp {
  Embedded() {
    open_day();
    open_month();
    h = month()->hwnd();
    take_events();
  }
  // An icon at screen coordinates: the icon view fills the primary monitor from the origin.
  void icon(const std::string& name, Rect screen) { shell->add_icon(name, screen); }
  std::vector<Rect> cache() { return rt().month_icon_rects.get(); }
  // Runs the refresh on the main thread and folds both outcomes into one string: the number of
  // icons kept, or "err " and the message.
  std::string refresh() {
    auto r = on_main([&] { return refresh_desktop_icon_hit_targets(rt(), h); });
    return r ? std::to_string(*r) : "err " + r.error();
  }
  Rect rect() { return *month()->outer_rect(); }
  Hwnd h = 0;
};

// The month starts both promoted and topmost, so the switch has to undo two states in the right
// order. Afterwards the flags, the window styles, the event and the page's own demote message are
// each checked, because they are separate effects of one command.
TEST(MonthEmbedded, EmbeddingDemotesAPromotedMonthAndClearsTopmost) {
  Embedded m;
  m.month()->page_listen("desktop-widget-demoted");
  m.on_main([&] { elevate_widget(m.app(), kMonthLabel); });
  ASSERT_TRUE(m.rt().month_elevated.load());
  // A demote refuses a topmost month: the switch clears the mode first.
  m.rt().month_topmost_mode.store(true);
  EXPECT_EQ(m.invoke("set_desktop_month_embedded", {{"embedded", true}}), "null");
  auto& rt = m.rt();
  EXPECT_FALSE(rt.month_topmost_mode.load());
  EXPECT_FALSE(rt.month_elevated.load()) << "demoted by embedding";
  EXPECT_EQ(effective_display_mode(rt, kMonthLabel), "resident");
  EXPECT_EQ(rt.month_follower_hwnd.load(), m.h);
  EXPECT_EQ(rt.month_embedded_hwnd.load(), m.h);
  EXPECT_FALSE(m.d().style(m.h) & kWsThickFrame) << "not resizable";
  EXPECT_TRUE(m.has(m.h, kWsExNoActivate));
  EXPECT_FALSE(m.has(m.h, kWsExTopmost));
  EXPECT_EQ(m.take_events(), std::vector<std::string>{"desktop-month-embedded-changed=true"});
  EXPECT_FALSE(m.events(kMonthLabel, "desktop-widget-demoted").empty()) << "the page hears the demote";

  // Leaving clears the follower handle but keeps the embedded one, so a nonzero
  // month_embedded_hwnd doesn't mean that the month is embedded now.
  EXPECT_EQ(m.invoke("set_desktop_month_embedded", {{"embedded", false}}), "null");
  EXPECT_EQ(rt.month_follower_hwnd.load(), 0u);
  EXPECT_EQ(rt.month_embedded_hwnd.load(), m.h) << "the handle is written both ways";
  EXPECT_TRUE(m.d().style(m.h) & kWsThickFrame);
  EXPECT_EQ(m.take_events(), std::vector<std::string>{"desktop-month-embedded-changed=false"});
  EXPECT_EQ(m.invoke("set_desktop_month_embedded", {{"embedded", 1}}),
            "err invalid args `embedded` for command `set_desktop_month_embedded`: invalid type: integer `1`, "
            "expected a boolean");
}

// Five icons go in and two come out: one lies far away, one duplicates another's rectangle and one
// merely touches the month. "b" is added before "a", yet "a" comes first in the cache because its
// left edge is at 20 and not 200, which shows the sorting.
TEST(MonthEmbedded, IconCacheKeepsSortedDistinctIconsUnderTheMonth) {
  {
    Embedded m;
    Rect r = m.rect();
    m.icon("far", {10, 10, 86, 114});  // nowhere near the month
    m.icon("b", {r.left + 200, r.top + 100, r.left + 276, r.top + 204});
    m.icon("a", {r.left + 20, r.top + 100, r.left + 96, r.top + 204});
    m.icon("a again", {r.left + 20, r.top + 100, r.left + 96, r.top + 204});  // the same rectangle
    // Its right edge equals the month's left edge, so the two share no pixel; an overlap test that
    // accepted equality would count three icons.
    m.icon("edge", {r.left - 76, r.top, r.left, r.top + 104});                // touches, does not overlap
    EXPECT_EQ(m.invoke("set_desktop_month_embedded", {{"embedded", true}}), "null");
    EXPECT_EQ(m.lines->count("[month-icons-v2] embedded full-region with 2 desktop icon hit targets"), 1);
    EXPECT_EQ(m.cache(), (std::vector<Rect>{{r.left + 20, r.top + 100, r.left + 96, r.top + 204},
                                            {r.left + 200, r.top + 100, r.left + 276, r.top + 204}}));
    EXPECT_EQ(m.lines->count("[month-icons-v2] refreshed hit targets old=0 new=2"), 1);
    // The same two icons are read again, so the count is returned as before while the log line
    // stays at one.
    EXPECT_EQ(m.refresh(), "2");
    EXPECT_EQ(m.lines->count("refreshed hit targets"), 1) << "an unchanged list is not logged";
    // Reading the icons opens the shell's process and allocates memory inside it; both must be
    // given back after every refresh, or they would pile up in the shell.
    EXPECT_EQ(m.d().open_process_handles(), 0u);
    EXPECT_EQ(m.d().allocations(sim::kShellPid), 0u);

    EXPECT_EQ(m.invoke("set_desktop_month_embedded", {{"embedded", false}}), "null");
    EXPECT_TRUE(m.cache().empty()) << "leaving empties the cache";
  }
  Embedded none;
  EXPECT_EQ(none.invoke("set_desktop_month_embedded", {{"embedded", true}}), "null");
  EXPECT_EQ(none.lines->count("[month-icons-v2] embedded full-region with 0 desktop icon hit targets"), 1);
}

// Each row breaks one thing in a fresh application. The first two faults are errors, while an
// implausible count reads as no icons and is answered with a plain 0.
TEST(MonthEmbedded, IconRefreshErrorsAndUntrustedCounts) {
  struct Row {
    const char* name;
    std::function<void(Embedded&)> fault;
    const char* want;
  };
  const Row rows[] = {
      {"no icon view", [](Embedded& m) { m.d().destroy_window(m.shell->list_view()); },
       "err desktop SysListView32 not found"},
      {"the process refuses", [](Embedded& m) { m.d().add_process(sim::kShellPid, "explorer.exe", false); },
       "err OpenProcess Explorer failed"},
      {"a negative count reads as none", [](Embedded& m) { m.shell->set_reported_icon_count(-5); }, "0"},
      {"a count above 10,000 is refused", [](Embedded& m) { m.shell->set_reported_icon_count(10001); }, "0"},
  };
  for (const auto& r : rows) {
    Embedded m;
    Rect mr = m.rect();
    // One valid icon lies under the month before the fault is applied, so a 0 comes from the
    // refused count and not from an empty desktop.
    m.icon("a", {mr.left + 20, mr.top + 100, mr.left + 96, mr.top + 204});
    r.fault(m);
    EXPECT_EQ(m.refresh(), r.want) << r.name;
    // The early exits must release the process handle and the remote memory too, not just the path
    // that succeeds.
    EXPECT_EQ(m.d().open_process_handles(), 0u) << r.name;
    EXPECT_EQ(m.d().allocations(sim::kShellPid), 0u) << r.name;
  }
  {
    Embedded gone;
    gone.on_main([&] { gone.month()->close(); });
    EXPECT_EQ(gone.refresh(), "err desktop-month window rect unavailable");
  }

  Embedded big;
  big.shell->set_reported_icon_count(10001);
  big.refresh();
  EXPECT_EQ(big.lines->count("[month-icons-v2] icon view reports 10001 items; refused"), 1);
}

// A grant goes through four situations: refused while free, given and taken back while embedded,
// absent while the window is topmost for another reason, and ended by a repeated switch.
TEST(MonthEmbedded, GrantsOnlyWhileEmbedded) {
  Embedded m;
  auto& rt = m.rt();
  EXPECT_EQ(m.invoke("activate_desktop_month_interaction"), "null");
  EXPECT_FALSE(rt.month_input_active.load()) << "a free month takes no grant";
  EXPECT_FALSE(m.has(m.h, kWsExTopmost));

  m.invoke("set_desktop_month_embedded", {{"embedded", true}});
  EXPECT_EQ(m.invoke("activate_desktop_month_interaction"), "null");
  EXPECT_TRUE(rt.month_input_active.load());
  EXPECT_TRUE(m.has(m.h, kWsExTopmost)) << "on top for the grant";
  EXPECT_EQ(m.invoke("deactivate_desktop_month_interaction"), "null");
  EXPECT_FALSE(rt.month_input_active.load());
  EXPECT_FALSE(m.has(m.h, kWsExTopmost));

  m.month()->set_always_on_top(true);  // topmost for another reason
  EXPECT_EQ(m.invoke("deactivate_desktop_month_interaction"), "null");
  EXPECT_TRUE(m.has(m.h, kWsExTopmost)) << "without a grant nothing happens";

  // The month is already embedded, so the second command changes no mode; it still has to drop the
  // grant taken just before.
  m.invoke("activate_desktop_month_interaction");
  m.invoke("set_desktop_month_embedded", {{"embedded", true}});
  EXPECT_FALSE(rt.month_input_active.load()) << "the next switch ends the grant";
}

// Drives the menu watcher by hand, one step at a time, so no test depends on a polling thread. The
// field alive holds what the last step answered: false means that the watch is over.
struct Watch : Embedded {
  // Presses a button at p and lets the watcher look once.
  void press(MonthMenuWatcher& w, Point p, int vk = kVkLButton) {
    d().set_cursor_pos(p);
    d().set_key_down(vk, true);
    // The first step sees the button go down. If the watch goes on, a second one sees it released,
    // so that the next press counts as a new one.
    alive = w.step();
    d().set_key_down(vk, false);
    if (alive) alive = w.step();
  }
  MonthMenuWatcher start() {
    // fetch_add returns the old value, so adding 1 gives the generation now stored. The watcher
    // holds that number and becomes outdated as soon as the counter moves on.
    std::uint64_t g = rt().month_menu_generation.fetch_add(1) + 1;
    return MonthMenuWatcher(app(), g, h);
  }
  bool alive = true;
};

// Four watches end in different ways: a press outside, a press on a covering window, a newer
// generation and a closed month. The first two alone emit the event, which is why the count at the
// end is 2.
TEST(MonthMenuWatch, OutsidePressesAndGenerations) {
  Watch m;
  Rect r = m.rect();
  Point inside{r.left + 100, r.top + 100};  // clear of the probe page's window
  {
    auto w = m.start();
    m.press(w, inside);
    EXPECT_TRUE(m.alive) << "a press on the month itself is no outside press";
    m.press(w, {10, 10});
    EXPECT_FALSE(m.alive);
  }
  {
    m.d().set_key_down(kVkRButton, true);  // held when the watch starts
    auto w = m.start();
    EXPECT_TRUE(w.step()) << "a held button is no press";
    m.d().set_key_down(kVkRButton, false);
    EXPECT_TRUE(w.step()) << "the release";
    // The cover spans 50 to 300 across and 50 to 200 down from the month's corner, so the point at
    // 100, 100 lies within both windows. What counts is the window on top at that point, not the
    // month's rectangle.
    Hwnd cover = m.shell->open_app(
        {"cover", "Notepad", {r.left + 50, r.top + 50, r.left + 300, r.top + 200}, sim::AppKind::Normal, 0, true});
    m.press(w, inside, kVkRButton);
    EXPECT_FALSE(m.alive) << "a window covering the month counts as outside";
    m.d().destroy_window(cover);
  }
  {
    auto w = m.start();
    // The press that follows is clearly outside, yet it must emit nothing: the outdated generation
    // has to be noticed before the press is reported.
    m.rt().month_menu_generation.fetch_add(1);  // the page closed the menu
    m.press(w, {10, 10});
    EXPECT_FALSE(m.alive);
  }
  {
    auto w = m.start();
    // This block comes last because the blocks before it need the month window.
    m.on_main([&] { m.month()->close(); });
    EXPECT_FALSE(w.step()) << "the watch ends with the month window";
  }
  auto heard = m.take_events();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "desktop-month-context-menu-outside-click=null"), 2)
      << "one per watch that saw an outside press; none after a newer generation";
  EXPECT_EQ(m.lines->count("[month-context-menu] outside click"), 2);
}

// Opening and closing the menu both raise the counter, hence the 2. The bump on closing is what
// ends a watch still running for the menu that was open.
TEST(MonthMenuWatch, TheCommandBumpsTheGeneration) {
  Watch m;
  auto& g = m.rt().month_menu_generation;
  std::uint64_t before = g.load();
  EXPECT_EQ(m.invoke("set_desktop_month_context_menu_active", {{"active", true}}), "null");
  EXPECT_EQ(m.invoke("set_desktop_month_context_menu_active", {{"active", false}}), "null");
  EXPECT_EQ(g.load(), before + 2);
  EXPECT_TRUE(m.take_events().empty()) << "closing the menu emits nothing";
}

}  // namespace
}  // namespace norlet::widgets::testing
