// The day widget's life in the real application, headless: open, restore,
// hide, promotion, display modes, companions and the reconcile.
#include <gtest/gtest.h>

#include "widget_app.h"
#include "widgets/companions.h"
#include "widgets/day_lifecycle.h"
#include "widgets/display_modes.h"
#include "widgets/promotion.h"
#include "widgets/reconcile.h"
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets::testing {
namespace {

// Opens the widget only when the application has none yet: a second open_desktop_day takes the
// restore path and logs a line of its own, which tests that count lines would see.
std::shared_ptr<framework::Window> open_day(WidgetApp& w) {
  if (!w.app().window(kDayLabel)) {
    EXPECT_TRUE(open_desktop_day(w.app()));
  }
  w.flush();
  return w.app().window(kDayLabel);
}

// Builds a bare window under the month's label, unfocused, straight through build_window. A failed
// build is reported by the EXPECT and yields a null pointer.
std::shared_ptr<framework::Window> open_month(WidgetApp& w, Rect r) {
  framework::WindowOptions o;
  o.label = kMonthLabel;
  o.x = r.left, o.y = r.top, o.width = r.width(), o.height = r.height();
  o.focused = false;
  auto built = w.app().build_window(o);
  EXPECT_TRUE(built);
  w.flush();
  return built ? *built : nullptr;
}

// Counts the error lines containing part. The mutex is held for the whole scan, so a line arriving
// from the main thread cannot change the vector under count_if.
int errs(WidgetApp& w, const std::string& part) {
  std::lock_guard lock(w.lines->mutex);
  return static_cast<int>(std::count_if(w.lines->err.begin(), w.lines->err.end(),
                                        [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// The first open builds the window; the second must find it and keep its web view. The log lines
// tell the two paths apart, and the hook's single line shows that the restore does not subclass
// again.
TEST(DayLifecycle, BuiltOnceThenKept) {
  WidgetApp w;
  auto day = open_day(w);
  ASSERT_TRUE(day);
  // No hide came before this, so there is no saved position and the restore line says pos=None.
  EXPECT_TRUE(open_desktop_day(w.app()));
  w.flush();
  EXPECT_EQ(errs(w, "[desktop-day] open via BUILD"), 1);
  EXPECT_EQ(errs(w, "open via OFFSCREEN-RESTORE (existing webview kept, restored pos=None)"), 1);
  EXPECT_EQ(errs(w, "[install_no_minimize_hook]"), 1) << "the subclass is installed once";
  EXPECT_EQ(w.lines->count("install_no_minimize_hook OK: subclassed + 100ms timer set"), 1);
  auto& d = w.d();
  EXPECT_EQ(d.window_proc(day->hwnd()), w.rt().day_proc);
  EXPECT_TRUE(d.has_timer(day->hwnd(), kDayTimerId));
  EXPECT_EQ(w.rt().day_hwnd.load(), day->hwnd());
  EXPECT_EQ(day->outer_rect(), (Rect{1444, 20, 1912, 1020})) << "8 from the right, 20 from the top of the work area";
  EXPECT_TRUE(d.get_prop(day->hwnd(), kDeskWidgetProp));
  EXPECT_TRUE(d.ex_style(day->hwnd()) & kWsExNoActivate);
  EXPECT_EQ(d.dwm_get_attribute(day->hwnd(), kDwmwaWindowCornerPreference).value_or(0), kDwmwcpDoNotRound);
  auto o = day_widget_options();
  EXPECT_FALSE(o.decorations);
  EXPECT_TRUE(o.transparent && o.skip_taskbar && !o.focused && !o.visible);
  ASSERT_EQ(o.init_scripts.size(), 1u);
  EXPECT_NE(o.init_scripts[0].find("data-pc-child-global-app-state"), std::string::npos);
}

TEST(DayLifecycle, HideParksAndRestoreBringsBack) {
  WidgetApp w;
  auto day = open_day(w);
  day->page_listen(kDayVisibilityEvent);
  w.rt().day_input_active.store(true);
  w.on_main([&] { hide_desktop_day_offscreen(w.app()); });
  EXPECT_EQ(day->outer_rect()->left, kDayParkedX);
  EXPECT_TRUE(day->is_visible()) << "parked, not hidden";
  EXPECT_TRUE(w.rt().day_user_hidden.load());
  EXPECT_FALSE(w.rt().day_input_active.load());
  EXPECT_EQ(w.rt().day_saved_pos.get(), (Position{1444, 20}));
  // The second hide starts from the parked place. Saving the position again here would record
  // kDayParkedX, and the next restore would leave the widget off-screen.
  w.on_main([&] { hide_desktop_day_offscreen(w.app()); });
  EXPECT_EQ(w.rt().day_saved_pos.get(), (Position{1444, 20})) << "a parked widget keeps the earlier place";
  auto evals = w.page(kDayLabel)->evals();
  EXPECT_EQ(std::count(evals.begin(), evals.end(), kDayHiddenStorageScript), 2);

  w.on_main([&] { restore_desktop_day(w.app(), *day); });
  EXPECT_EQ(day->outer_rect()->left, 1444);
  EXPECT_FALSE(w.rt().day_user_hidden.load());
  EXPECT_EQ(errs(w, "restored pos=Some((1444, 20))"), 1);
  EXPECT_EQ(w.events(kDayLabel, kDayVisibilityEvent), (std::vector<std::string>{"false", "false", "true"}));
}

TEST(DayLifecycle, DefaultPlacementFollowsTheWorkAreaAndItsScale) {
  WidgetApp w;
  auto day = open_day(w);
  // At scale 1.5 the margins become 12 and 30 and the width 468 * 1.5 = 702: right edge 2880 - 12
  // = 2868, left 2868 - 702 = 2166, bottom 1560 - 30 = 1530. The work area's 1560 counts, not the
  // monitor's 1620.
  w.d().set_monitors({{{0, 0, 2880, 1620}, {0, 0, 2880, 1560}, 1.5, true}});
  EXPECT_TRUE(w.on_main([&] { return place_day_widget_default(w.app(), *day); }));
  EXPECT_EQ(day->outer_rect(), (Rect{2166, 30, 2868, 1530}));
  // A work area of 400 less two margins of 20 would leave 360. The expected height is
  // kDayMinHeight instead, so on a low screen the minimum goes before the bottom margin.
  w.d().set_monitors({{{0, 0, 1280, 600}, {0, 0, 1280, 400}, 1.0, true}});
  EXPECT_TRUE(w.on_main([&] { return place_day_widget_default(w.app(), *day); }));
  EXPECT_EQ(day->outer_rect()->height(), kDayMinHeight) << "never below the minimum height";
}

TEST(DayLifecycle, RestoreClampsVerticallyOnly) {
  struct Row {
    int y, top, height, outer, expected;
    double scale;
  };
  // In the first row the lowest allowed y is 1040 - 20 - 700 = 320, so 500 comes back to 320. In
  // the fourth that bound is 500 - 20 - 700 = -220, above the top bound of 20, and the top bound
  // wins. In the last, top + height is 2147485600, beyond the int maximum of 2147483647, while top
  // + 20 still fits.
  const Row rows[] = {
      {500, 0, 1040, 700, 320, 1.0},                  // bottom 20 above the work area's bottom
      {5, 0, 1040, 700, 20, 1.0},                     // not above 20 below the top
      {100, 0, 1040, 700, 100, 1.0},                  // inside: untouched
      {100, 0, 500, 700, 20, 1.0},                    // taller than the area: the top wins
      {0, 0, 1560, 1050, 30, 1.5},                    // margins scale
      {0, 2147483600, 2000, 10, 2147483620, 1.0},     // the bottom bound saturates instead of wrapping
  };
  for (const auto& r : rows) {
    EXPECT_EQ(clamp_into_work_area(r.y, r.top, r.height, r.outer, r.scale), r.expected) << r.y << " in " << r.height;
  }
}

// The month's right edge lies on the day's left edge, 1444, with the same top. Elevating the day
// alone must set both elevated flags, and demoting the day alone must clear both.
TEST(Promotion, DayPullsTheMonthUpAndDownWithIt) {
  WidgetApp w;
  auto day = open_day(w);
  auto month = open_month(w, {776, 20, 1444, 720});
  day->page_listen(kPromotedEvent);
  month->page_listen(kPromotedEvent);
  month->page_listen(kDemotedEvent);
  w.on_main([&] { elevate_widget(w.app(), kDayLabel); });
  EXPECT_TRUE(w.rt().day_elevated.load());
  EXPECT_TRUE(w.rt().month_elevated.load());
  EXPECT_TRUE(w.rt().month_follows_day.load());
  EXPECT_EQ(read_widget_z_state(w.rt(), kDayLabel).state, ZState::SummonedAbove);
  EXPECT_EQ(w.events(kDayLabel, kPromotedEvent), std::vector<std::string>{"true"});
  EXPECT_EQ(w.events(kMonthLabel, kPromotedEvent), std::vector<std::string>{"true"});
  auto evals = w.page(kDayLabel)->evals();
  EXPECT_NE(std::find(evals.begin(), evals.end(), promoted_dom_script(true)), evals.end());
  EXPECT_EQ(errs(w, "[widget-elevate] desktop-day done (solid=true)"), 1);

  // Elevating again is not a no-op: the page gets the promoted event a second time, while the
  // completion line stays at one.
  w.on_main([&] { elevate_widget(w.app(), kDayLabel); });
  EXPECT_EQ(w.lines->count("[elevate] view=desktop-day solid=true already=true"), 1);
  EXPECT_EQ(errs(w, "[widget-elevate] desktop-day done"), 1) << "no completion line when already promoted";
  EXPECT_EQ(w.events(kDayLabel, kPromotedEvent).size(), 2u);

  w.lines->clear();
  w.on_main([&] { demote_widget(w.app(), kDayLabel); });
  EXPECT_FALSE(w.rt().day_elevated.load());
  EXPECT_FALSE(w.rt().month_elevated.load());
  auto lines = w.lines->debug_lines();
  // Each matching line is cut before its reason, leaving the view's name, so the comparison checks
  // the order too: the day's state changes before the month's.
  std::vector<std::string> demotes;
  for (auto& l : lines)
    if (l.find("reason=explicit-demote") != std::string::npos) demotes.push_back(l.substr(0, l.find(" reason")));
  EXPECT_EQ(demotes, (std::vector<std::string>{"[widget-z-state] view=desktop-day", "[widget-z-state] view=desktop-month"}));
  EXPECT_EQ(w.events(kMonthLabel, kDemotedEvent), std::vector<std::string>{"null"});
}

// The shared pointer outlives the closed window, so the sync can still be called on it. The count
// of zero beforehand ties the error line to the closing.
TEST(Promotion, ADomSyncThatCannotReachThePageSaysSo) {
  WidgetApp w;
  auto day = open_day(w);
  w.on_main([&] { sync_widget_promoted_dom(w.rt(), *day, true); });
  EXPECT_EQ(errs(w, "[widget-promoted-dom]"), 0);
  day->close();
  w.flush();
  w.on_main([&] { sync_widget_promoted_dom(w.rt(), *day, false); });
  EXPECT_EQ(errs(w, "[widget-promoted-dom] sync failed: the window takes no scripts"), 1);
}

TEST(Promotion, TheMonthIgnoresWhatItsModeForbids) {
  WidgetApp w;
  auto month = open_month(w, {0, 0, 600, 600});
  month->page_listen(kPromotedEvent);
  for (auto* flag : {&w.rt().month_embedded, &w.rt().month_hidden}) {
    flag->store(true);
    w.on_main([&] { elevate_widget(w.app(), kMonthLabel); });
    flag->store(false);
  }
  EXPECT_FALSE(w.rt().month_elevated.load());
  // No state line either: the refusal comes before the z state is touched, not as an undo
  // afterwards.
  EXPECT_EQ(w.lines->count("[widget-z-state]"), 0);
  EXPECT_TRUE(w.events(kMonthLabel, kPromotedEvent).empty());
  w.rt().month_elevated.store(true);
  w.rt().month_topmost_mode.store(true);
  w.on_main([&] { demote_widget(w.app(), kMonthLabel); });
  EXPECT_TRUE(w.rt().month_elevated.load()) << "a topmost month ignores demotion";
  w.on_main([&] { elevate_widget(w.app(), "desktop-other"); });
  EXPECT_EQ(w.lines->count("[elevate]"), 0);
}

// Promoting an absent window takes the elevated flag back but leaves the z state at SummonedAbove.
// The two can therefore disagree, and the z state alone does not prove that a window was raised.
TEST(Promotion, ElevatingAMissingWindowUndoesTheFlag) {
  WidgetApp w;
  if (auto day = w.app().window(kDayLabel)) day->close();
  w.flush();
  w.on_main([&] { elevate_widget(w.app(), kDayLabel); });
  EXPECT_FALSE(w.rt().day_elevated.load());
  EXPECT_EQ(read_widget_z_state(w.rt(), kDayLabel).state, ZState::SummonedAbove);
}

// Runs a command function directly on the main thread. The function pointer and not the name picks
// what runs, so the getters share the name too. on_main waits for the result, which keeps the
// captured references valid.
CommandResult call(WidgetApp& w, CommandResult (*fn)(framework::App&, const framework::Call&), Json args) {
  framework::Call c;
  c.name = "set_desktop_widget_display_mode";
  c.args = std::move(args);
  return w.on_main([&] { return fn(w.app(), c); });
}
// A success is dumped as JSON, so a string keeps its quotes; a failure starts with err.
std::string text(const CommandResult& r) { return r ? r->dump() : "err " + std::get<std::string>(r.error()); }

TEST(DisplayModes, ChecksInOrderAndAnswersTheEffectiveMode) {
  WidgetApp w;
  struct Row {
    Json args;
    std::string answer;
  };
  // The rows share one application, so their order matters. The first has a bad view and a bad
  // mode, and the answer names the view, which is therefore checked first. The capitals in
  // Desktop-Day and Resident show that case counts. The fourth row sets the resident mode that the
  // fifth must leave alone.
  const Row rows[] = {
      {{{"view", "Desktop-Day"}, {"mode", "bogus"}}, "err unsupported desktop widget view: Desktop-Day"},
      {{{"view", "desktop-day"}, {"mode", "Resident"}}, "err unsupported desktop widget display mode: Resident"},
      {{{"view", "desktop-day"}, {"mode", "topmost"}},
       "err desktop-day topmost is the pin-card action, not a widget display mode"},
      {{{"view", "desktop-day"}, {"mode", "resident"}}, "\"resident\""},
      {{{"view", "desktop-day"}, {"mode", "topmost"}},
       "err desktop-day topmost is the pin-card action, not a widget display mode"},
      {{{"view", "desktop-month"}, {"mode", "topmost"}}, "\"topmost\""},
      {{{"view", "desktop-month"}, {"mode", "normal"}}, "\"normal\""},
  };
  for (const auto& r : rows) EXPECT_EQ(text(call(w, set_desktop_widget_display_mode, r.args)), r.answer) << r.args.dump();
  EXPECT_TRUE(w.rt().day_resident_mode.load()) << "the refused topmost left resident as it was";
  // The month was last set to normal, yet once embedded it reads as resident: the getter answers
  // the mode in force, not the one last asked for.
  w.rt().month_embedded.store(true);
  EXPECT_EQ(text(call(w, set_desktop_widget_display_mode, {{"view", "desktop-month"}, {"mode", "normal"}})),
            "err embedded desktop month is fixed to resident mode");
  EXPECT_EQ(text(call(w, get_desktop_widget_display_mode, {{"view", "desktop-month"}})), "\"resident\"");
  EXPECT_EQ(text(call(w, get_widget_promote_state, Json::object())), "[false,false]");
  w.rt().day_elevated.store(true);
  EXPECT_EQ(text(call(w, get_widget_promote_state, {{"view", "desktop-day"}})), "[true,true]");
}

TEST(DisplayModes, NormalAfterAShowDesktopEpisodePausesTheProtection) {
  WidgetApp w;
  auto day = open_day(w);
  day->page_listen(kDisplayModeChangedEvent);
  // Lifted to the top first; otherwise finding the widget at the bottom afterwards would prove
  // nothing.
  w.d().set_window_pos(day->hwnd(), kHwndTop, 0, 0, 0, 0, kKeepPlace);
  // Marks an episode as open without playing Win+D. The first normal call ends it and logs that
  // once; the second finds nothing to end but still logs the pause.
  w.rt().day_had_show_desktop.store(true);
  call(w, set_desktop_widget_display_mode, {{"view", "desktop-day"}, {"mode", "normal"}});
  call(w, set_desktop_widget_display_mode, {{"view", "desktop-day"}, {"mode", "normal"}});
  EXPECT_EQ(w.lines->count("[display-desktop-end] view=desktop-day had_show_desktop=true"), 1);
  EXPECT_EQ(w.lines->count("desktop-day passive watchdog -> paused reason=display-mode-changed"), 2);
  // z_order runs from front to back and the desktop is its last entry, so size - 2 is the place
  // just above it.
  EXPECT_EQ(w.d().z_order()[w.d().z_order().size() - 2], day->hwnd()) << "at the bottom, above the desktop";
  call(w, set_desktop_widget_display_mode, {{"view", "desktop-day"}, {"mode", "resident"}});
  EXPECT_EQ(w.lines->count("desktop-day passive watchdog -> resumed reason=display-mode-changed day_resident=true"), 1);
  EXPECT_EQ(w.events(kDayLabel, kDisplayModeChangedEvent), (std::vector<std::string>{"\"normal\"", "\"normal\"", "\"resident\""}));
}

TEST(Companions, PlacedAgainstTheDayWidgetOrTheMonitorEdge) {
  WidgetApp w;
  auto bench = open_month(w, {0, 0, 300, 300});  // any companion window
  // Without a day widget the companion is placed as if one 420 wide stood at the usual right
  // margin: 1912 - 420 = 1492 is its right edge and 1492 - 680 = 812 its left.
  w.app().window(kDayLabel)->close();
  w.flush();
  EXPECT_TRUE(w.on_main([&] { return place_beside_desktop_day(w.app(), *bench, true, 680).has_value(); }));
  EXPECT_EQ(bench->outer_rect(), (Rect{812, 20, 1492, 1020})) << "beside a day widget 420 wide at the edge";
  auto day = open_day(w);
  EXPECT_TRUE(w.on_main([&] { return place_beside_desktop_day(w.app(), *bench, true, 500).has_value(); }));
  EXPECT_EQ(bench->outer_rect(), (Rect{944, 20, 1444, 1020})) << "flush against its left edge, tops aligned";
  w.on_main([&] { hide_desktop_day_offscreen(w.app()); });
  w.on_main([&] { return place_beside_desktop_day(w.app(), *bench, false, 500).has_value(); });
  EXPECT_LT(bench->outer_rect()->left, -30000) << "beside a parked widget lands off-screen too";
}

TEST(Companions, ADockedMonthFollowsTheDayWidget) {
  WidgetApp w;
  auto day = open_day(w);
  auto month = open_month(w, {764, 20, 1444, 720});
  // Gives the listener a starting point, so the first move is measured from (1444, 20) and yields
  // -44, +5; the second yields -100, +35. The month goes from 764 to 620 and, being 680 wide,
  // still ends at the day's left edge of 1300.
  w.rt().day_last_moved_pos.set(Position{1444, 20});
  day->set_position(1400, 25);  // a move in the model, heard by the listener
  w.flush();
  day->set_position(1300, 60);
  w.flush();
  EXPECT_EQ(month->outer_rect()->left, 764 - 44 - 100 + 0) << "dragged by the same offset";
  EXPECT_EQ(month->outer_rect()->top, 20 + 5 + 35);
  // With its right edge at 680 the month no longer touches the day at 1300, so the next move must
  // not drag it.
  month->set_position(0, 0);
  w.flush();
  day->set_position(1200, 60);
  w.flush();
  EXPECT_EQ(month->outer_rect()->left, 0) << "a month elsewhere stays put";
}

TEST(Companions, ClosingTheWorkbenchRestoresItsOwnerUnlessHidden) {
  WidgetApp w;
  auto day = open_day(w);
  // The first round minimizes the owner and expects it back; in the second the user has hidden it,
  // so closing the workbench must not announce it as visible. The event lists at the end span both
  // rounds.
  for (bool user_hid : {false, true}) {
    framework::WindowOptions o;
    o.label = kHabitWorkbenchLabel;
    ASSERT_TRUE(w.app().build_window(o));
    w.rt().habit_workbench_owner.set(std::string(kDayLabel));
    day->page_listen(kDayVisibilityEvent);
    day->page_listen("habit-workbench-visibility");
    w.rt().day_user_hidden.store(user_hid);
    if (!user_hid) w.d().show_window(day->hwnd(), kSwMinimize);
    w.on_main([&] { hide_habit_workbench(w.app(), true); });
    EXPECT_FALSE(w.app().window(kHabitWorkbenchLabel));
    EXPECT_FALSE(w.rt().habit_workbench_owner.get());
    EXPECT_EQ(w.d().is_iconic(day->hwnd()), false);
  }
  EXPECT_EQ(w.events(kDayLabel, kDayVisibilityEvent), std::vector<std::string>{"true"}) << "only the visible owner";
  EXPECT_EQ(w.events(kDayLabel, "habit-workbench-visibility"), (std::vector<std::string>{"false", "false"}));
}

TEST(Reconcile, YieldedViewsGoBelowTheirApplication) {
  WidgetApp w;
  auto day = open_day(w);
  auto& d = w.d();
  w.on_main([&] { reconcile_widget_z_order(w.app(), "test"); });
  EXPECT_EQ(w.lines->count("[widget-z-reconcile] reason=test target=0x0 day=Desktop/0 month=Desktop/0"), 1);
  // Yields with no target yet, which is generation 1. The reconcile after the editor opens fills
  // in the target and so makes generation 2.
  set_widget_z_state(w.rt(), kDayLabel, ZState::YieldedBehind, 0, "external-click-yield");
  Hwnd editor = w.shell->open_app({});
  w.on_main([&] { reconcile_widget_z_order(w.app(), "foreground-event"); });
  auto z = d.z_order();
  EXPECT_EQ(*(std::find(z.begin(), z.end(), editor) + 1), day->hwnd()) << "directly below the application";
  EXPECT_EQ(read_widget_z_state(w.rt(), kDayLabel), (WidgetZState{ZState::YieldedBehind, editor, 2}));
  // With nothing in front the reconcile falls back to the application it saw last. The target does
  // not change, so the generation stays at 2.
  d.set_foreground(0);
  w.on_main([&] { reconcile_widget_z_order(w.app(), "again"); });
  EXPECT_EQ(w.lines->count("reason=again target=0x" + hex(editor) + " day=YieldedBehind/2"), 1)
      << "the remembered application is the target";
  // Clearing reconcile_last_foreground below takes away that fallback as well. The state then
  // keeps the old handle although its window is destroyed, so a stored target is no proof of a
  // living window.
  d.destroy_window(editor);
  w.rt().reconcile_last_foreground.store(0);
  w.on_main([&] { reconcile_widget_z_order(w.app(), "none"); });
  EXPECT_EQ(read_widget_z_state(w.rt(), kDayLabel).target, editor) << "no target keeps the old one";
}

TEST(Reconcile, TheTickOfAYieldedWidgetReconcilesOnlyWithTheApplicationStored) {
  WidgetApp w;
  auto day = open_day(w);
  w.rt().day_resident_mode.store(true);
  set_widget_z_state(w.rt(), kDayLabel, ZState::YieldedBehind, 0, "test");
  // With the handle taken out, the tick has no application to reconcile through and must skip that
  // work quietly. The handle goes back before the second tick, whose line shows that it was the
  // missing part.
  auto* stored = w.rt().app_handle.exchange(nullptr);
  w.on_main([&] { day_tick(w.rt(), day->hwnd()); });
  EXPECT_EQ(w.lines->count("day-watchdog-yielded"), 0);
  w.rt().app_handle.store(stored ? stored : &w.app());
  w.on_main([&] { day_tick(w.rt(), day->hwnd()); });
  EXPECT_EQ(w.lines->count("[widget-z-reconcile] reason=day-watchdog-yielded"), 1);
}

// The reminder popup's calls through the slot: the hold is the widgets' own,
// on their monotonic clock, whatever wall-clock deadline the caller names.
TEST(Slots, ReminderPopupHoldAndRelease) {
  WidgetApp w;
  w.clock->advance(10000);
  auto widgets = neighbours::desktop_widgets();
  widgets->mark_active_reminder_popup(w.app(), 0x77, 0);
  EXPECT_EQ(w.rt().active_reminder_popup_hwnd.load(), 0x77u);
  EXPECT_EQ(w.rt().popup_yield_until_ms.load(), 10000u + kPopupYieldHoldMs);
  EXPECT_TRUE(popup_yield_hold_active(w.rt()));
  // 0x78 is not the handle recorded, as when an older popup closes after a newer one was marked;
  // the clear must compare before it forgets.
  widgets->clear_active_reminder_popup(w.app(), 0x78);
  EXPECT_EQ(w.rt().active_reminder_popup_hwnd.load(), 0x77u) << "a newer popup is not forgotten";
  widgets->clear_active_reminder_popup(w.app(), 0x77);
  EXPECT_EQ(w.rt().active_reminder_popup_hwnd.load(), 0u);
  w.clock->advance(kPopupYieldHoldMs + 1);
  EXPECT_FALSE(popup_yield_hold_active(w.rt()));
}

}  // namespace
}  // namespace norlet::widgets::testing
