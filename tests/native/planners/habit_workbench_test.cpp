// The habit workbench window: its sizes, its address, re-targeting and the
// records the widgets read.
#include "planners/habit_workbench.h"

#include "planner_fixture.h"
#include "widgets/runtime_state.h"

namespace norlet {
namespace {
using namespace planners;

// An empty optional and an empty string are different inputs here, and the address cases below
// pass both.
WorkbenchRequest request(std::optional<std::string> habit, std::optional<std::string> theme = {},
                         std::optional<std::string> date = {}, bool direct = false, bool read_only = false) {
  WorkbenchRequest r;
  r.habit_id = std::move(habit);
  r.theme = std::move(theme);
  r.occurrence_date = std::move(date);
  r.direct_checkin = direct;
  r.read_only_checkin = read_only;
  return r;
}

TEST(HabitWorkbenchPlan, SizesAndAddresses) {
  // The want column reads width, height, minimum width, minimum height, resizable. A normal window
  // takes the day widget's height but is never shorter than its minimum: 820 stays 820, 300
  // becomes 480, and no widget at all gives 700. Check-in ignores the 900 and stays 460 high.
  struct SizeCase {
    const char* name;
    bool checkin;
    std::optional<double> day;
    WorkbenchSize want;
  } sizes[] = {
      {"check-in", true, 900.0, {380, 460, 380, 360, false}},
      {"normal beside a tall day widget", false, 820.0, {500, 820, 500, 480, true}},
      {"normal beside a short one", false, 300.0, {500, 480, 500, 480, true}},
      {"normal without a day widget", false, {}, {500, 700, 500, 480, true}},
  };
  for (const auto& c : sizes) EXPECT_EQ(new_workbench_size(c.checkin, c.day), c.want) << c.name;
  // A re-targeted normal window may be narrowed to 460, while a newly built one has a minimum of
  // 500.
  EXPECT_EQ(retarget_limits(false).min_width, 460);
  EXPECT_EQ(retarget_limits(true), (WorkbenchSize{380, 460, 380, 360, false}));

  // Parameters come in a fixed order: theme, habit, date, then mode. Empty strings are left out
  // just like absent values, the question mark stays even with nothing after it, and values are
  // percent-encoded so that an ampersand in a habit id cannot start a new parameter. When both
  // check-in flags are set, the direct one decides the mode.
  struct UrlCase {
    WorkbenchRequest r;
    std::string want;
  } urls[] = {
      {request({}), "habit-workbench.html?"},
      {request("h 1", "dark", "2026-03-01"), "habit-workbench.html?theme=dark&habit=h%201&date=2026-03-01"},
      {request("", "", {}, true, true), "habit-workbench.html?mode=checkin"},
      {request("7", {}, {}, false, true), "habit-workbench.html?habit=7&mode=checkin-readonly"},
      {request("a&b=c"), "habit-workbench.html?habit=a%26b%3Dc"},
  };
  for (const auto& c : urls) EXPECT_EQ(workbench_url(c.r), c.want);

  // Unlike the address, the payload keeps both flags as they were given, and an absent date is
  // sent as null instead of being dropped.
  EXPECT_EQ(navigate_payload(request("7", {}, {}, true, true)),
            (Json{{"habit_id", "7"}, {"direct_checkin", true}, {"read_only_checkin", true}, {"occurrence_date", nullptr}}));
  // Only an exact match is accepted: a capital letter, a trailing space, an empty string and an
  // unknown view all give no value.
  for (const char* bad : {"Desktop-day", "desktop-day ", "", "team"}) {
    EXPECT_EQ(accepted_source_view(std::string(bad)), std::nullopt) << bad;
  }
  EXPECT_EQ(accepted_source_view(std::string("desktop-month")), std::optional<std::string>("desktop-month"));
  // Requested heights are clamped to 360 through 700, and 500 passes unchanged.
  EXPECT_EQ(checkin_height(100), 360);
  EXPECT_EQ(checkin_height(1000), 700);
  EXPECT_EQ(checkin_height(500), 500);
}

// Counts the calls instead of tearing anything down, so a test can tell that each open also asked
// for the team task detail to be destroyed.
struct CountingTeam : Team {
  std::atomic<int> closes{0};
  void destroy_team_task_detail(framework::App&) override { ++closes; }
};

struct HabitWorkbench : test::PlannerFixture {
  // The base fixture is constructed before these members, so app already exists when this
  // reference binds to it.
  widgets::WidgetRuntime& rt = widgets::widget_runtime(app);
  std::shared_ptr<CountingTeam> team = test::fake_slot<CountingTeam>();
  // The pair is the success flag and then the result, or the error text when the command failed.
  std::pair<bool, Json> open(const Json& args) { return call("open_habit_workbench", args); }
  // Valid only while the workbench is open, because the window is dereferenced unchecked.
  framework::Window::SizeLimits limits() { return window(kWorkbenchLabel)->size_limits(); }
};

// The steps build on one another: a single window is opened, re-targeted twice, resized and
// closed, so reordering them changes what the later limits and counts should be.
TEST_F(HabitWorkbench, NewThenRetargetedWithoutReload) {
  ASSERT_EQ(open({{"habitId", "h1"}, {"theme", "light"}, {"sourceView", "desktop-day"}}), std::pair(true, Json(nullptr)));
  auto bench = window(kWorkbenchLabel);
  ASSERT_TRUE(bench);
  EXPECT_EQ(bench->url(), "habit-workbench.html?theme=light&habit=h1");
  EXPECT_TRUE(bench->is_visible());
  EXPECT_EQ(limits(), (framework::Window::SizeLimits{true, 500, 480}));
  // The runtime's record has to follow the window's life; after the close below it must read 0
  // again.
  EXPECT_EQ(rt.habit_workbench_hwnd.load(), bench->hwnd());
  EXPECT_EQ(rt.habit_workbench_owner.get(), std::optional<std::string>("desktop-day"));
  auto& d = app.desktop();
  EXPECT_TRUE(d.ex_style(bench->hwnd()) & platform::kWsExNoActivate);
  EXPECT_EQ(d.get_prop(bench->hwnd(), "QuonDeskWidget"), 1);
  EXPECT_EQ(team->closes.load(), 1);

  // Re-targeted into check-in: same window, check-in size and limits, the page told.
  bench->page_listen("habit-workbench-navigate");
  ASSERT_EQ(open({{"habitId", "h2"}, {"directCheckin", true}, {"occurrenceDate", "2026-01-02"}}).first, true);
  EXPECT_EQ(window(kWorkbenchLabel), bench);
  // The address still names h1 although h2 is now shown, which proves the page was not loaded
  // again. The new habit reaches it only through the navigate event.
  EXPECT_EQ(bench->url(), "habit-workbench.html?theme=light&habit=h1");
  auto r = rect(kWorkbenchLabel);
  EXPECT_EQ(std::pair(r.width(), r.height()), std::pair(380, 460));
  EXPECT_EQ(limits(), (framework::Window::SizeLimits{false, 380, 360}));
  EXPECT_EQ(rt.habit_workbench_owner.get(), std::nullopt) << "no sourceView clears the earlier one";
  EXPECT_EQ(team->closes.load(), 2);
  auto events = v.backend().page(kWorkbenchLabel)->events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().second, (Json{{"habit_id", "h2"}, {"direct_checkin", true}, {"read_only_checkin", false},
                                        {"occurrence_date", "2026-01-02"}}));

  // Back to normal: resizable again with the re-target minimum.
  open({{"sourceView", "desktop-month"}});
  // The minimum width is 460 here, not the 500 of the first open, because this window was
  // re-targeted and not built.
  EXPECT_EQ(limits(), (framework::Window::SizeLimits{true, 460, 480}));
  EXPECT_EQ(rt.habit_workbench_owner.get(), std::optional<std::string>("desktop-month"));

  // The check-in resize is clamped; the input commands change the style.
  call("resize_habit_workbench_for_checkin", {{"height", 100}});
  EXPECT_EQ(rect(kWorkbenchLabel).height(), 360);
  call("resize_habit_workbench_for_checkin", {{"height", 1000}});
  EXPECT_EQ(std::pair(rect(kWorkbenchLabel).width(), rect(kWorkbenchLabel).height()), std::pair(380, 700));
  call("activate_habit_workbench_for_input");
  // The no-activate style has to go before the window can take keyboard input, and deactivating
  // puts it back.
  EXPECT_FALSE(d.ex_style(bench->hwnd()) & platform::kWsExNoActivate);
  call("deactivate_habit_workbench");
  EXPECT_TRUE(d.ex_style(bench->hwnd()) & platform::kWsExNoActivate);

  EXPECT_EQ(call("close_habit_workbench"), std::pair(true, Json(nullptr)));
  // The lookup waits for the main queue to be flushed, so work the close left there has been done.
  v.flush_main();
  EXPECT_FALSE(window(kWorkbenchLabel));
  EXPECT_EQ(rt.habit_workbench_hwnd.load(), 0u);
  // Each of these commands needs an open window and reports the same error without one.
  for (const char* cmd : {"resize_habit_workbench_for_checkin", "activate_habit_workbench_for_input",
                          "deactivate_habit_workbench"}) {
    EXPECT_EQ(call(cmd, {{"height", 400}}), std::pair(false, Json("habit-workbench not found"))) << cmd;
  }
}

TEST_F(HabitWorkbench, ANormalWindowIsBuiltAsTallAsTheDayWidgetsWholePage) {
  auto day = window("desktop-day");
  ASSERT_TRUE(day);
  day->set_size(468, 860);
  day->set_position(1444, 20);
  // The new size and position must have settled before the open reads them.
  v.flush_main();
  ASSERT_TRUE(open({{"theme", "dark"}}).first);
  auto bench = window(kWorkbenchLabel);
  ASSERT_TRUE(bench);
  // The resizable widget's page is its whole window, sizing border included.
  EXPECT_EQ(std::pair(bench->options().width, bench->options().height), std::pair(500, 860));
  // The workbench sits against the day widget's left edge: 1444 - 500 = 944, with the same top of
  // 20 and a bottom of 20 + 860 = 880.
  EXPECT_EQ(rect(kWorkbenchLabel), (platform::Rect{944, 20, 1444, 880}));
}

TEST_F(HabitWorkbench, WithoutADayWidgetANormalWindowIs500By700) {
  // The day widget may or may not exist at this point; the flush lets its close finish, so that
  // the open cannot line up with it.
  if (auto day = window("desktop-day")) day->close();
  v.flush_main();
  ASSERT_TRUE(open({{"theme", "dark"}}).first);
  auto r = rect(kWorkbenchLabel);
  // Placed by its monitor: 1920 - 420 - 8 - 500 = 992, 20 down, 1080 - 80 high.
  EXPECT_EQ(r, (platform::Rect{992, 20, 1492, 1020}));
}

}  // namespace
}  // namespace norlet
