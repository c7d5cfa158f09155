// The today-focus window: how it is built and reused, and the two commands
// that send the day widget to a list, with their repeated emissions.
#include <gtest/gtest.h>

#include <atomic>

#include "card_app.h"
#include "core/app_credentials.h"
#include "eventually.h"
#include "fake_neighbours.h"
#include "window_kit/child_app_state.h"
#include "window_kit/window_helpers.h"
#include "widgets/day_lifecycle.h"
#include "widgets/today_focus_window.h"

namespace norlet::widgets::testing {
namespace {

// Cases run on a virtual clock. Repeated emissions come from a thread that sleeps on that clock,
// so a case decides when they happen by moving it.
struct Focus : CardApp {
  void set_theme(const std::string& theme) { app().state<AppCredentials>()->set_theme(theme); }
  // A plain day page that hears the two navigation events. The widget the
  // application opened goes first, and its threads end, so that the only
  // sleeper left is the repeat thread under test (a loop that has only woken
  // up would sleep again and take its place).
  std::shared_ptr<framework::Window> listening_day() {
    if (auto day = app().window(kDayLabel)) day->close();
    flush();
    // Each round moves the clock by 400 ms to wake the sleeping threads and then gives them up to
    // 500 ms of real time to end. After 20 rounds the check below reports what is left.
    for (int i = 0; i < 20 && rt().threads.running() > 0; ++i) {
      clock->advance(400);
      test::eventually([&] { return rt().threads.running() == 0; }, std::chrono::milliseconds(500));
    }
    // EXPECT rather than ASSERT, since ASSERT returns without a value and this function has to
    // return the window.
    EXPECT_EQ(rt().threads.running(), 0);
    framework::WindowOptions o;
    o.label = kDayLabel;
    auto day = *app().build_window(o);
    day->page_listen("today-focus-anniversary-navigate");
    day->page_listen("today-focus-team-navigate");
    flush();
    return day;
  }
  // The day is there already: the slot only counts.
  int* counting_day() {
    auto w = test::fake_slot<test::FakeWidgets>();
    // The handler writes into the fixture through this, so it must not be called once the fixture
    // is gone.
    w->on_open_desktop_day = [this](framework::App&) -> Done { ++day_opens; return {}; };
    return &day_opens;
  }
  int day_opens = 0;
  // Moves the clock once the repeat thread sleeps.
  void advance(std::uint64_t ms) {
    // Moving the clock before the thread sleeps would lose the step: the thread would count its
    // wait from the later time and wake too late.
    ASSERT_TRUE(rt().threads.wait_for_sleepers(1, std::chrono::seconds(10)));
    clock->advance(ms);
  }
  // Repeats are emitted by another thread, so the page's events are flushed and counted again
  // until the number fits. It must be exactly n; a surplus emission fails as well.
  bool heard(const std::string& event, std::size_t n) {
    return test::eventually([&] {
      flush();
      return events(kDayLabel, event).size() == n;
    });
  }
};

TEST(TodayFocus, WindowOptionsFollowTheThemeAndThePromotedLook) {
  auto o = today_focus_options("dark blue", true);
  // The theme is escaped for the query, so the space becomes %20. An empty theme drops the query
  // altogether, unlike the pin card, which keeps it.
  EXPECT_EQ(o.url, "today-focus.html?theme=dark%20blue");
  EXPECT_EQ(today_focus_options("", false).url, "today-focus.html");
  EXPECT_EQ(o.title, "Norlet · 今日关注");
  EXPECT_EQ(std::pair(o.width, o.height), std::pair(860, 740));
  EXPECT_EQ(std::pair(*o.min_width, *o.min_height), std::pair(720, 600));
  EXPECT_TRUE(o.center && o.resizable && o.transparent && o.visible && o.focused);
  EXPECT_FALSE(o.decorations || o.shadow || o.maximizable || o.skip_taskbar);
  EXPECT_EQ(o.browser_args, window_kit::kBrowserArgs);
  ASSERT_EQ(o.init_scripts.size(), 1u);
  EXPECT_EQ(o.init_scripts[0], window_kit::child_app_state_script(true, window_kit::kGlobalStateAttribute));
  EXPECT_EQ(today_focus_options("x", false).init_scripts[0],
            window_kit::child_app_state_script(false, window_kit::kGlobalStateAttribute));
}

TEST(TodayFocus, ASecondOpenReusesTheWindowAndSendsANonEmptyTheme) {
  // The first open uses \"dark\" in both rounds; the theme in the row applies to the second open.
  for (std::string theme : {"light", ""}) {
    Focus f;
    f.set_theme("dark");
    ASSERT_EQ(f.invoke("open_today_focus"), "null");
    auto w = f.app().window(kTodayFocusLabel);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->url(), "today-focus.html?theme=dark");
    // Listening starts after the first open, so what is heard comes from the second.
    w->page_listen("theme-changed");
    w->minimize();
    f.set_theme(theme);
    ASSERT_EQ(f.invoke("open_today_focus"), "null");
    EXPECT_EQ(f.app().window(kTodayFocusLabel), w) << "not rebuilt";
    EXPECT_FALSE(w->is_minimized());
    // A page that is already loaded gets a new theme as an event, its payload a JSON string. An
    // empty theme sends nothing and leaves the page as it is.
    auto sent = f.events(kTodayFocusLabel, "theme-changed");
    EXPECT_EQ(sent, theme.empty() ? std::vector<std::string>{} : std::vector<std::string>{"\"light\""});
  }
}

TEST(TodayFocus, CloseWithoutAWindowAnswersNull) {
  Focus f;
  EXPECT_EQ(f.invoke("close_today_focus_window"), "null");
  ASSERT_EQ(f.invoke("open_today_focus"), "null");
  EXPECT_EQ(f.invoke("close_today_focus_window"), "null");
  f.flush();
  EXPECT_FALSE(f.app().window(kTodayFocusLabel));
}

// The scope goes out at once, again after 300 ms and once more 900 ms later, each time with the
// same payload. The shared id lets the page recognise a repeat of a navigation it has already
// handled.
TEST(TodayFocus, TeamScopeIsEmittedThreeTimesWithOneId) {
  Focus f;
  f.listening_day();
  f.counting_day();
  // The scope brings a navigationId of its own, which the command replaces.
  ASSERT_EQ(f.invoke("open_today_focus_team_in_widget", {{"scopeJson", R"({"teams": [], "navigationId": 5})"}}), "null");
  const char* event = "today-focus-team-navigate";
  // One millisecond short of the wait, so the thread must stay asleep. The next step of 1 ms
  // completes the 300.
  f.advance(299);
  f.flush();
  EXPECT_EQ(f.events(kDayLabel, event).size(), 1u) << "the first repeat waits 300 ms";
  f.advance(1);
  EXPECT_TRUE(f.heard(event, 2));
  f.advance(899);
  f.flush();
  EXPECT_EQ(f.events(kDayLabel, event).size(), 2u) << "the second waits 900 ms more";
  f.advance(1);
  EXPECT_TRUE(f.heard(event, 3));
  auto sent = f.events(kDayLabel, "today-focus-team-navigate");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], sent[1]);
  EXPECT_EQ(sent[1], sent[2]);
  auto first = Json::parse(sent[0]);
  EXPECT_EQ(first["teams"], Json::array());
  // The id was made when the command ran, and the clock has since moved 299 + 1 + 899 + 1 = 1200
  // ms. It is a string because present-day nanoseconds exceed 2^53, beyond which a JavaScript
  // number loses digits.
  EXPECT_EQ(first["navigationId"], std::to_string((f.clock->unix_ms() - 1200) * 1'000'000)) << "a string of nanoseconds";
}

// A wall clock that reads nanoseconds within the millisecond.
struct FineClock : platform::VirtualClock {
  // Holds nanoseconds and must stay below 1,000,000, or the time would run into the next
  // millisecond. Atomic, since other threads may read the clock while a case sets it.
  std::atomic<std::int64_t> within_ms{0};
  std::int64_t unix_ns() const override { return unix_ms() * 1'000'000 + within_ms.load(); }
};

TEST(TodayFocus, TwoNavigationsInOneMillisecondHaveTheirOwnIds) {
  Focus f;
  f.listening_day();
  auto fine = std::make_shared<FineClock>();
  // Set after listening_day(), which still needs the fixture's own clock to let the old threads
  // run out.
  f.d().set_clock(fine);
  // Both commands run in the same millisecond and differ by 800 ns, so ids built from milliseconds
  // would be equal.
  for (int ns : {100, 900}) {
    fine->within_ms.store(ns);
    ASSERT_EQ(f.invoke("open_today_focus_team_in_widget", {{"scopeJson", R"({"teams": []})"}}), "null");
  }
  auto sent = f.events(kDayLabel, "today-focus-team-navigate");
  // This clock is never moved, so the repeat threads go on waiting and the two events are the two
  // first emissions.
  ASSERT_EQ(sent.size(), 2u) << "the repeats wait for the clock";
  EXPECT_EQ(Json::parse(sent[0])["navigationId"], std::to_string(fine->unix_ms() * 1'000'000 + 100));
  EXPECT_EQ(Json::parse(sent[1])["navigationId"], std::to_string(fine->unix_ms() * 1'000'000 + 900));
}

TEST(TodayFocus, TeamScopeOtherThanAnObjectPassesUnchanged) {
  // An array, a string and a number have no key to put an id under, so they are passed on without
  // one.
  for (std::string scope : {"[1,2]", "\"t\"", "7"}) {
    Focus f;
    f.listening_day();
    f.counting_day();
    ASSERT_EQ(f.invoke("open_today_focus_team_in_widget", {{"scopeJson", scope}}), "null");
    auto sent = f.events(kDayLabel, "today-focus-team-navigate");
    ASSERT_EQ(sent.size(), 1u) << scope;
    // Compared as parsed values, so a difference in spacing would not matter.
    EXPECT_EQ(Json::parse(sent[0]), Json::parse(scope));
  }
}

TEST(TodayFocus, ABadScopeFailsWithTheReadersTextAndOpensNothing) {
  Focus f;
  int opened = 0;
  auto w = test::fake_slot<test::FakeWidgets>();
  w->on_open_desktop_day = [&](framework::App&) -> Done { ++opened; return {}; };
  // The text breaks off inside an array on its second line, which is the line the error has to
  // name.
  auto answer = f.invoke("open_today_focus_team_in_widget", {{"scopeJson", "{\n  \"teams\": ["}});
  EXPECT_EQ(answer.rfind("err ", 0), 0u) << answer;
  EXPECT_NE(answer.find(" at line 2 column "), std::string::npos) << answer;
  // The scope is read before the day is opened, so a bad one leaves the screen as it was.
  EXPECT_EQ(opened, 0);
  // The library's prefix is cut away and only the reason itself is kept.
  EXPECT_EQ(json_reader_error("", "[json.exception.parse_error.101] parse error: unexpected end", 0), "unexpected end");
  // A time before the epoch gives \"0\" rather than a negative id.
  EXPECT_EQ(navigation_id(-5), "0");
}

TEST(TodayFocus, AnniversaryNavigationOpensTheDayFirstAndStopsOnItsFailure) {
  {
    Focus f;
    auto w = test::fake_slot<test::FakeWidgets>();
    w->on_open_desktop_day = [](framework::App&) -> Done { return std::unexpected("no day here"); };
    EXPECT_EQ(f.invoke("open_today_focus_anniversary_in_widget"), "err no day here");
    // The scope is valid here, so the error can only come from opening the day. Both commands pass
    // its text on.
    EXPECT_EQ(f.invoke("open_today_focus_team_in_widget", {{"scopeJson", "{}"}}), "err no day here");
  }
  Focus f;
  f.listening_day();
  const int* opened = f.counting_day();
  ASSERT_EQ(f.invoke("open_today_focus_anniversary_in_widget"), "null");
  EXPECT_EQ(*opened, 1) << "the day widget is opened (or restored) before the navigation";
  EXPECT_EQ(f.events(kDayLabel, "today-focus-anniversary-navigate"),
            std::vector<std::string>{R"({"source":"today-focus"})"});
  // The same waits as for the team scope, 300 ms and then 900 ms.
  f.advance(300);
  EXPECT_TRUE(f.heard("today-focus-anniversary-navigate", 2));
  f.advance(900);
  EXPECT_TRUE(f.heard("today-focus-anniversary-navigate", 3));
}

}  // namespace
}  // namespace norlet::widgets::testing
