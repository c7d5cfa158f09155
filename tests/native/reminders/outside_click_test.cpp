// The notify centre's outside-click watcher, one poll at a time.
#include "popup_fixture.h"

#include "reminders/outside_click_watcher.h"
#include "reminders/reminders_slot.h"
#include "reminders/reminders_state.h"

namespace norlet {
namespace {
using reminders::OutsideClickWatcher;

// The tests own the flag and the generation counter and change them while a watcher is looking at
// them, in place of the command that activates the watch.
struct OutsideClick : test::PopupFixture {
  std::atomic<bool> active{true};
  std::atomic<std::uint64_t> generation{1};
  platform::Hwnd day = 0;

  OutsideClick() {
    v.running().open_page("desktop-day");
    day = window("desktop-day")->hwnd();
    // The day widget covers x 100 to 500 and y 100 to 400, so {200, 200} is inside and {900, 700}
    // outside in the tests below.
    app.desktop().set_window_pos(day, 0, 100, 100, 400, 300, platform::kSwpNoZOrder | platform::kSwpNoActivate);
  }
  // Each step: cursor, left and right state; then one tick.
  struct Step {
    platform::Point cursor;
    bool left = false, right = false;
  };
  // How many ticks ran before the watcher ended (or all of them).
  std::size_t run(OutsideClickWatcher& w, const std::vector<Step>& steps) {
    std::size_t n = 0;
    for (const auto& s : steps) {
      app.desktop().set_cursor_pos(s.cursor);
      app.desktop().set_key_down(platform::kVkLButton, s.left);
      app.desktop().set_key_down(platform::kVkRButton, s.right);
      ++n;
      if (!w.tick()) return n;
    }
    // With three steps, 3 means that the last tick ended the watcher, and 4 that it is still
    // running.
    return n + 1;
  }
};

// A press counts only at the tick where the button goes from up to down, judged by where the
// cursor is then. Dragging out with the button held therefore reports nothing, while a release and
// a new press outside does.
TEST_F(OutsideClick, OnlyAFreshPressOutsideTheDayWidgetCounts) {
  const platform::Point in{200, 200}, out{900, 700};
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::size_t ended_at;  // steps + 1 when it never ended
    bool event;
  } cases[] = {
      {"press inside", {{in}, {in, true}, {in}}, 4, false},
      {"left outside", {{in}, {out, true}}, 2, true},
      {"right outside", {{out}, {out, false, true}}, 2, true},
      {"held at start, then outside", {{in, true}, {out, true}, {out, true}}, 4, false},
      {"press inside, drag out", {{in}, {in, true}, {out, true}}, 4, false},
      {"release and press again outside", {{in, true}, {out}, {out, true}}, 3, true},
  };
  for (const auto& c : cases) {
    // A reported click clears the flag, so it must be set again for the next case.
    active = true;
    // Recorded events pile up over the cases, so only the growth is compared.
    std::size_t before = events("notify-center-outside-click").size();
    OutsideClickWatcher w(app, day, active, generation, generation.load());
    EXPECT_EQ(run(w, c.steps), c.ended_at) << c.name;
    v.flush_main();
    EXPECT_EQ(events("notify-center-outside-click").size() - before, c.event ? 1u : 0u) << c.name;
    EXPECT_EQ(active.load(), !c.event) << c.name;
  }
}

TEST_F(OutsideClick, EndsWithoutAnEventWhenDeactivatedOrSuperseded) {
  OutsideClickWatcher w(app, day, active, generation, 1);
  EXPECT_TRUE(w.tick());
  active = false;
  EXPECT_FALSE(w.tick());

  // A deactivation and a new activation between two polls: the old watcher ends.
  active = true;
  OutsideClickWatcher old(app, day, active, generation, 1);
  EXPECT_TRUE(old.tick());
  active = false;
  active = true;
  // The flag reads true again by now; only the generation, 2 against the watcher's 1, shows that
  // this watcher is out of date.
  ++generation;
  // With an outside press in place, a watcher that missed the change would report it and fail the
  // check for no events.
  app.desktop().set_cursor_pos({900, 700});
  app.desktop().set_key_down(platform::kVkLButton, true);
  EXPECT_FALSE(old.tick());
  v.flush_main();
  EXPECT_TRUE(events("notify-center-outside-click").empty());

  // A window that cannot be read counts as inside.
  app.desktop().set_key_down(platform::kVkLButton, false);
  OutsideClickWatcher gone(app, 0xdead, active, generation, generation.load());
  EXPECT_TRUE(gone.tick());
  app.desktop().set_key_down(platform::kVkLButton, true);
  EXPECT_TRUE(gone.tick());
}

TEST_F(OutsideClick, NoDayWidgetNoWatcher) {
  window("desktop-day")->close();
  v.flush_main();
  // The command still answers null, but the flag stays false because there is no widget to watch.
  EXPECT_EQ(call("set_notify_center_escape_active", {{"active", true}}).second, nullptr);
  EXPECT_FALSE(reminders::reminders_state(app).notify_center_watch_active.load());
}

TEST_F(OutsideClick, TheActivationRunsOneWatcherThatReportsOnce) {
  fill_slot(reminders::make_reminders());
  int base = v.sleepers();
  call("set_notify_center_escape_active", {{"active", true}});
  call("set_notify_center_escape_active", {{"active", true}, {"owner", "team-overlays"}});
  // The watcher must be asleep on the test clock first, or the poll interval could pass before it
  // waits for it.
  ASSERT_TRUE(v.wait_sleepers(base + 1));
  app.desktop().set_cursor_pos({900, 700});
  app.desktop().set_key_down(platform::kVkRButton, true);
  v.advance(reminders::kOutsideClickPollMs);
  EXPECT_TRUE(test::eventually([&] { return events("notify-center-outside-click").size() == 1; }));
  EXPECT_FALSE(reminders::reminders_state(app).notify_center_watch_active.load());
  // One watcher served both owners: no second report.
  v.advance(reminders::kOutsideClickPollMs);
  EXPECT_EQ(events("notify-center-outside-click").size(), 1u);
}

}  // namespace
}  // namespace norlet
