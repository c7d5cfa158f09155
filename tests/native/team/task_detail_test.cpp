// The team task detail window beside the day widget: its address, height
// and placement, re-targeting without a reload, the other side windows it
// displaces, and input activation that leaves the z-order alone.
#include "core/app_credentials.h"
#include "core/neighbours.h"
#include "framework/window.h"
#include "platform/win_constants.h"
#include "widgets/month_chrome.h"
#include "widgets/runtime_state.h"
#include "window_kit/window_helpers.h"
#include "team_fixture.h"

namespace norlet {
namespace {

using Events = std::vector<std::pair<std::string, Json>>;
using framework::App;
using framework::Window;

// The real widgets, with the calls the detail makes on them counted.
struct CountingWidgets : DesktopWidgets {
  // The constructor takes the widgets to forward to. Each override hands its arguments on
  // unchanged and returns what the real one returns, so the tests see real behaviour along with
  // the counts.
  explicit CountingWidgets(std::shared_ptr<DesktopWidgets> r) : real(std::move(r)) {}
  std::shared_ptr<DesktopWidgets> real;
  int month_refreshes = 0;
  std::vector<bool> habit_restores;
  Done place_beside_desktop_day(App& app, Window& companion, bool resize, double width) override {
    return real->place_beside_desktop_day(app, companion, resize, width);
  }
  void hide_habit_workbench(App& app, bool restore) override {
    // The flag is noted before the call is forwarded, so the vector holds the restore arguments in
    // call order.
    habit_restores.push_back(restore);
    real->hide_habit_workbench(app, restore);
  }
  bool foreground_is_widget_or_shell(App& app, Window* day, Window* month) override {
    return real->foreground_is_widget_or_shell(app, day, month);
  }
  Done refresh_desktop_month_visibility(App& app) override {
    ++month_refreshes;
    return real->refresh_desktop_month_visibility(app);
  }
  void force_transparent_compose(App& app, Window& window, const std::string& label) override {
    real->force_transparent_compose(app, window, label);
  }
};

// An absent part and an empty one are treated alike: both are left out, and the question mark
// stays even when nothing follows it. Ids are percent-encoded, so "team 1" becomes team%201 and
// "t/2" becomes t%2F2.
TEST(TeamTaskDetail, AddressTakesTheNonEmptyPartsInOrder) {
  struct Case {
    std::string theme;
    std::optional<std::string> team, task;
    std::string want;
  } cases[] = {
      {"dark", std::nullopt, "t1", "team-task-detail.html?theme=dark&task=t1"},
      {"", std::nullopt, std::nullopt, "team-task-detail.html?"},
      {"", "", "", "team-task-detail.html?"},
      {"mint", "team 1", "t/2", "team-task-detail.html?theme=mint&team=team%201&task=t%2F2"},
      {"", "A", std::nullopt, "team-task-detail.html?team=A"},
  };
  for (const auto& c : cases) EXPECT_EQ(team::detail_url(c.theme, c.team, c.task), c.want);
}

// The day widget's height comes in physical pixels and is divided by the scale: 1600 at 2.0 gives
// 800. 380 at 1.0 stays 380 and is raised to the floor of 420. With no day widget the height is
// 700.
TEST(TeamTaskDetail, HeightFollowsTheDayWidgetWithAFloor) {
  EXPECT_EQ(team::detail_height(380, 1.0), 420);
  EXPECT_EQ(team::detail_height(1600, 2.0), 800);
  EXPECT_EQ(team::detail_height(std::nullopt, 1.0), 700);
  // A missing team is sent as an explicit null and its key is kept, so the page gets both keys
  // whether or not a team was given.
  EXPECT_EQ(team::navigate_payload(std::nullopt, "t").dump(), R"({"team_id":null,"task_id":"t"})");
}

struct DetailWindow : test::TeamFixture {
  std::shared_ptr<CountingWidgets> widgets;
  DetailWindow() {
    one_monitor(1920, 1080, 1.0);
    // The current widgets are fetched before the slot is filled, so the wrapper forwards to them
    // and not to itself. The fixture keeps its own pointer to the wrapper, which lets a test read
    // the counters of the very object in the slot.
    widgets = std::make_shared<CountingWidgets>(neighbours::desktop_widgets());
    fill_slot(std::static_pointer_cast<DesktopWidgets>(widgets));
    // Collecting starts before any test body runs, so the lists the tests compare are complete
    // from the first command on.
    collect("team-task-detail-visibility");
    collect("habit-workbench-visibility");
  }
  // Looks the window up by label on each call, so the result is null once the window has gone,
  // even while a test still holds an older pointer.
  std::shared_ptr<framework::Window> detail() { return window(team::kDetailLabel); }
};

TEST_F(DetailWindow, QueryFromTheHeldThemeEvenWhenEmpty) {
  call("open_team_task_detail", {{"taskId", "t1"}});
  ASSERT_TRUE(detail());
  EXPECT_EQ(detail()->url(), "team-task-detail.html?theme=dark&task=t1");
  // An open detail keeps its address when it is re-targeted, so the window has to be closed here
  // for the next open to build a new address.
  call("close_team_task_detail");
  // An empty held theme is taken as it is. There is no fallback to dark, and the address ends at
  // the question mark.
  app.state<AppCredentials>()->set_theme("");
  call("open_team_task_detail", Json::object());
  ASSERT_TRUE(detail());
  EXPECT_EQ(detail()->url(), "team-task-detail.html?");
}

// The month widget keeps below the open detail window where the two meet: the
// widgets learn of the detail through the team's slot.
TEST_F(DetailWindow, MonthWidgetMeetingTheDetailLocksBelowIt) {
  // The detail is 460 wide and ends at the day widget's left edge. A month reaching 200 pixels
  // into the detail therefore stops 260 pixels short of the day widget, so meeting the detail is
  // the one reason left to lock it.
  day_widget(1500, 20, 420, 800);
  EXPECT_EQ(call("open_team_task_detail", {{"teamId", "A"}, {"taskId", "t1"}}).second, nullptr);
  auto w = detail();
  ASSERT_TRUE(w);
  auto& d = app.desktop();
  const auto r = rect("team-task-detail");
  platform::CreateParams p;
  p.class_name = framework::kFrameworkWindowClass;
  p.title = "桌面月视图";
  p.style = platform::kWsPopup;
  p.rect = {r.left - 300, r.top, r.left + 200, r.bottom};  // meets the detail, not the day widget
  const platform::Hwnd month = d.create_window(p);
  d.show_window(month, platform::kSwShowNa);  // the newest window: above the detail
  // The month starts above the detail, so the z-order check below fails if the lock returns true
  // without moving anything.
  EXPECT_TRUE(widgets::lock_month_below_foreground_widget(widgets::widget_runtime(app), month));
  EXPECT_EQ(d.next_window(w->hwnd()), month) << "directly below the detail";
}

TEST_F(DetailWindow, NewWindowStandsLeftOfTheDayWidgetAsADeskWidget) {
  day_widget(1500, 20, 420, 800);
  EXPECT_EQ(call("open_team_task_detail", {{"teamId", "A"}, {"taskId", "t1"}, {"theme", "mint"}}).second, nullptr);
  auto w = detail();
  ASSERT_TRUE(w);
  const auto& o = w->options();
  EXPECT_EQ(o.title, "任务详情");
  // The width is also the minimum width. The height of 800 is the day widget's 800 physical pixels
  // at scale 1.0.
  EXPECT_EQ(std::tuple(o.width, o.height, *o.min_width, *o.min_height), std::tuple(460, 800, 460, 480));
  // The options say not visible, yet the window is visible further down: it is built hidden and
  // shown in a later step.
  EXPECT_TRUE(o.skip_taskbar && !o.focused && !o.visible && !o.center && !o.decorations && o.shadow);
  auto day = rect("desktop-day");
  EXPECT_EQ(rect("team-task-detail"), (platform::Rect{day.left - 460, day.top, day.left, day.bottom})) << "flush left, top-aligned";
  auto& d = app.desktop();
  EXPECT_TRUE(w->is_visible());
  EXPECT_FALSE(w->is_focused());
  // With the no-activate style a click on the detail does not bring it to the foreground. Typing
  // into it needs the activate command, which takes this style off.
  EXPECT_TRUE(d.ex_style(w->hwnd()) & platform::kWsExNoActivate);
  EXPECT_EQ(d.get_prop(w->hwnd(), "QuonDeskWidget"), 1);
  // Other features find the window through this handle in the team's slot, so it has to match the
  // window just built.
  EXPECT_EQ(neighbours::team()->team_task_detail_hwnd(), w->hwnd());
  // The theme here is mint, for which the team window's colour rule would give the light
  // background. The detail is transparent all the same.
  EXPECT_EQ(window_kit::window_background(app, *w), window_kit::kTransparent);
  EXPECT_EQ(heard_of("team-task-detail-visibility"), std::vector<Json>{true});
}

TEST_F(DetailWindow, ASecondTaskIsNavigatedToWithoutAReload) {
  call("open_team_task_detail", {{"teamId", "A"}, {"taskId", "t1"}});
  auto w = detail();
  ASSERT_TRUE(w);
  const auto url = w->url();
  // The page has to be listening before the re-targets, or the events would not be recorded for
  // it.
  w->page_listen("theme-changed");
  w->page_listen("team-task-detail-navigate");
  call("open_team_task_detail", {{"teamId", "A"}, {"taskId", "t2"}, {"theme", "ink"}});
  // This call names neither a team nor a theme. The team is sent as null and not carried over from
  // the call before, while the theme falls back to the held one, dark, and replaces ink. In both
  // calls the theme event comes before the navigation.
  call("open_team_task_detail", {{"taskId", "t3"}});
  EXPECT_EQ(detail(), w);
  EXPECT_EQ(w->url(), url);
  EXPECT_EQ(page_events("team-task-detail"),
            (Events{{"theme-changed", "ink"},
                    {"team-task-detail-navigate", {{"team_id", "A"}, {"task_id", "t2"}}},
                    {"theme-changed", "dark"},
                    {"team-task-detail-navigate", {{"team_id", nullptr}, {"task_id", "t3"}}}}))
      << "the held theme counts as a theme on a re-target";
  // The opening and both re-targets each report visible, though the window was on screen
  // throughout.
  EXPECT_EQ(heard_of("team-task-detail-visibility"), (std::vector<Json>{true, true, true}));
}

TEST_F(DetailWindow, TheHabitWorkbenchGoesWithoutRestoringWhatItHid) {
  auto day = day_widget(1500, 20, 420, 800);
  // The day widget is hidden first, so that a restore while the workbench closes would show up as
  // a visible day widget.
  day->hide();
  framework::WindowOptions bench;
  bench.label = "habit-workbench";
  ASSERT_TRUE(app.build_window(bench));
  call("open_team_task_detail", {{"taskId", "t1"}});
  // The workbench's removal finishes on the main queue, which has to run before its absence can be
  // checked.
  v.flush_main();
  EXPECT_FALSE(window("habit-workbench"));
  EXPECT_EQ(widgets->habit_restores, std::vector<bool>{false});
  EXPECT_FALSE(day->is_visible()) << "the hidden day widget stays hidden";
  EXPECT_EQ(heard_of("habit-workbench-visibility"), std::vector<Json>{false});
}

TEST_F(DetailWindow, AFloatingMonthIsHiddenAnEmbeddedOneStays) {
  widget_flags().month_embedded.store(true);
  call("open_team_task_detail", {{"taskId", "t1"}});
  EXPECT_EQ(widgets->month_refreshes, 0);
  widget_flags().month_embedded.store(false);
  // The detail is still open, so this is a re-target. The refresh therefore has to happen on that
  // path too, not just when the window is first built. The count of 1 covers both calls.
  call("open_team_task_detail", {{"taskId", "t2"}});
  EXPECT_EQ(widgets->month_refreshes, 1);
}

TEST_F(DetailWindow, InputActivationTogglesTheStyleAndKeepsTheZOrder) {
  // Without a detail window both commands fail with the same text. The pair holds the success flag
  // and then the result or the error.
  EXPECT_EQ(call("activate_team_task_detail_for_input"), (std::pair<bool, Json>{false, "team-task-detail not found"}));
  EXPECT_EQ(call("deactivate_team_task_detail"), (std::pair<bool, Json>{false, "team-task-detail not found"}));
  day_widget(1500, 20, 420, 800);
  call("open_team_task_detail", {{"taskId", "t1"}});
  auto w = detail();
  ASSERT_TRUE(w);
  auto& d = app.desktop();
  EXPECT_EQ(call("activate_team_task_detail_for_input").second, nullptr);
  EXPECT_FALSE(d.ex_style(w->hwnd()) & platform::kWsExNoActivate);
  EXPECT_EQ(d.foreground(), w->hwnd());
  // The order is taken after the activation, so the comparison below measures what the
  // deactivation alone does.
  const auto order = d.z_order();
  EXPECT_EQ(call("deactivate_team_task_detail").second, nullptr);
  EXPECT_TRUE(d.ex_style(w->hwnd()) & platform::kWsExNoActivate);
  EXPECT_EQ(d.z_order(), order);
  EXPECT_EQ(d.foreground(), w->hwnd()) << "the focus is not moved either";
}

TEST_F(DetailWindow, CloseReportsHiddenWithOrWithoutAWindow) {
  // Closing with no window open succeeds and still reports hidden, which accounts for the first
  // false in the list at the end.
  EXPECT_EQ(call("close_team_task_detail").second, nullptr);
  call("open_team_task_detail", {{"taskId", "t1"}});
  ASSERT_TRUE(detail());
  // This goes through the slot and not through the command, and has to send the same hidden event
  // and reset the published handle to 0.
  neighbours::team().get()->destroy_team_task_detail(app);  // the widgets' and the workbench's road
  v.flush_main();
  EXPECT_FALSE(detail());
  EXPECT_EQ(neighbours::team()->team_task_detail_hwnd(), 0u);
  EXPECT_EQ(heard_of("team-task-detail-visibility"), (std::vector<Json>{false, true, false}));
}

}  // namespace
}  // namespace norlet
