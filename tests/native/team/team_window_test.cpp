// The team window and the dispatch window: colours, sizes, the context the
// dispatch page gets, re-targeting, and the dispatch window's tie to the
// team window's life.
#include "core/app_credentials.h"
#include "window_kit/window_helpers.h"
#include "team_fixture.h"

namespace norlet {
namespace {
using team::LogicalSize;

// The whole string has to match, whatever its case. "darker" is no match by its beginning, and "
// dark" is not trimmed, so both get the opaque light colour.
TEST(TeamColours, DarkInAnyCaseIsTransparentEverythingElseLight) {
  for (const char* dark : {"dark", "Dark", "DARK", "dArK"}) EXPECT_EQ(team::theme_background(dark), window_kit::kTransparent);
  for (const char* light : {"", "light", "darker", " dark", "ink"}) {
    EXPECT_EQ(team::theme_background(light), (framework::Rgba{255, 250, 244, 255})) << light;
  }
}

TEST(TeamSize, FollowsTheDayWidgetWithFloors) {
  struct Case {
    // The day widget's size is in physical pixels here, whatever the type is called; dividing by
    // the scale makes it logical. 1000 x 1000 at 1.25 gives 800 x 800, and 300 x 380 at 1.0 is
    // raised to the floors of 360 and 420. With no day widget the size is 420 x 700.
    std::optional<LogicalSize> day;
    double scale;
    LogicalSize want;
  } cases[] = {
      {LogicalSize{300, 380}, 1.0, {360, 420}},
      {LogicalSize{900, 1400}, 2.0, {450, 700}},
      {LogicalSize{1000, 1000}, 1.25, {800, 800}},
      {std::nullopt, 1.0, {420, 700}},
  };
  for (const auto& c : cases) EXPECT_EQ(team::team_window_size(c.day, c.scale), c.want);
}

TEST(DispatchContext, CompactSortedAndSafeInsideTheScripts) {
  // Each part of the name could break a script it is pasted into: the quotes could end a string,
  // the line feed and U+2028 count as line ends, and the closing tag would end the script element.
  const std::string name = "A \"quoted\" 'team'\nsecond line \u2028 </script>";
  Json ctx = team::dispatch_context("t-1", name, "mint");
  EXPECT_EQ(ctx.dump(), "{\"teamId\":\"t-1\",\"teamName\":" + Json(name).dump() + ",\"theme\":\"mint\"}");
  auto init = team::dispatch_ctx_script(ctx);
  EXPECT_TRUE(init.starts_with("window.__DISPATCH_CTX__ = {"));
  // Parsing the object back out of the script shows that the escaping changes the spelling and not
  // the value.
  EXPECT_EQ(test::json_after(init, "window.__DISPATCH_CTX__ = ")["teamName"], name) << "the name arrives intact";
  for (const char* bad : {"</script>", "\n", "\u2028"}) EXPECT_EQ(init.find(bad), std::string::npos) << bad;

  // The same context also travels in the address, percent-encoded: %7B%22 is the opening brace and
  // quote of the JSON.
  auto url = team::dispatch_url("mint", ctx);
  EXPECT_TRUE(url.starts_with("dispatch-standalone.html?theme=mint&ctx=%7B%22teamId%22%3A%22t-1%22"));
  auto retarget = team::dispatch_retarget_script(ctx, url);
  // The script puts the address between single quotes without further escaping, so it depends on
  // the address holding no quote, backslash or line feed. The check below covers that.
  EXPECT_TRUE(retarget.ends_with("window.location.href='" + url + "';})();"));
  EXPECT_EQ(url.find_first_of("'\"\\<> \n"), std::string::npos) << "nothing in the address can end its quotes";
}

struct TeamWindows : test::TeamFixture {
  TeamWindows() {
    one_monitor(1920, 1080, 1.0);
    collect("team-window-refresh");
  }
};

TEST_F(TeamWindows, ShownFromTheDayWidgetsSizeThenBroughtBack) {
  struct Case {
    std::optional<platform::Rect> day;
    double scale;
    LogicalSize want;
  } cases[] = {
      {platform::Rect{1000, 20, 1300, 400}, 1.0, {360, 420}},
      // The resizable widget's whole page, sizing border included.
      {platform::Rect{0, 0, 468, 860}, 1.0, {468, 860}},
      {platform::Rect{0, 0, 900, 1400}, 2.0, {450, 700}},
      {std::nullopt, 1.0, {420, 700}},
  };
  for (const auto& c : cases) {
    // The monitor is set up anew for each row, because the scale belongs to it. At 3840 x 2160
    // even the 900 x 1400 day widget fits.
    one_monitor(3840, 2160, c.scale);
    if (c.day) day_widget(c.day->left, c.day->top, c.day->width(), c.day->height());
    else no_day_widget();
    EXPECT_EQ(call("show_team_window").second, nullptr);
    auto w = window("team");
    ASSERT_TRUE(w);
    EXPECT_EQ((LogicalSize{w->options().width, w->options().height}), c.want);
    EXPECT_EQ(w->url(), "team-standalone-v2.html?theme=dark");
    // Closing the window and running the queue makes the next row build a new one. Otherwise the
    // next show would bring back the old window with its old size.
    w->close();
    v.flush_main();
  }
  EXPECT_TRUE(heard_of("team-window-refresh").empty()) << "a new window needs no refresh";
}

TEST_F(TeamWindows, ASecondShowRethemesRestoresRaisesAndRefreshesOnce) {
  app.state<AppCredentials>()->set_theme("light");
  call("show_team_window");
  auto w = window("team");
  ASSERT_TRUE(w);
  const auto& o = w->options();
  EXPECT_EQ(o.title, "团队");
  EXPECT_TRUE(o.resizable && o.minimizable && !o.maximizable && !o.decorations && !o.shadow && o.transparent);
  EXPECT_TRUE(o.center && o.visible && o.focused && !o.skip_taskbar);
  EXPECT_EQ(o.browser_args, window_kit::kBrowserArgs);
  ASSERT_EQ(w->init_scripts().size(), 1u);
  EXPECT_EQ(o.background, window_kit::kLightWindowBackground);
  EXPECT_EQ(window_kit::webview_background(app, *w), window_kit::kLightWindowBackground);

  // Listening starts after the first show, so the single theme event expected below belongs to the
  // second.
  w->page_listen("theme-changed");
  app.state<AppCredentials>()->set_theme("DARK");
  // The window is minimised so that the second show has something to restore.
  w->minimize();
  call("show_team_window");
  EXPECT_EQ(window("team"), w) << "never built twice";
  EXPECT_FALSE(w->is_minimized());
  EXPECT_TRUE(w->is_visible() && w->is_focused());
  EXPECT_EQ(window_kit::window_background(app, *w), window_kit::kTransparent);
  // The page gets the theme in the spelling it is held in, DARK, while the background rule ignores
  // case and turns transparent.
  EXPECT_EQ(page_events("team"), (std::vector<std::pair<std::string, Json>>{{"theme-changed", "DARK"}}));
  // One refresh with a null payload, heard after two shows: the first built the window and sent
  // none.
  EXPECT_EQ(heard_of("team-window-refresh"), std::vector<Json>{nullptr});
}

TEST_F(TeamWindows, DispatchRetargetedToAnotherTeamKeepsOneWindow) {
  app.state<AppCredentials>()->set_theme("mint");
  EXPECT_EQ(call("open_dispatch_window", {{"teamId", "A"}, {"teamName", "Alpha"}}).second, nullptr);
  auto d = window("dispatch");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->options().title, "派任务");
  EXPECT_TRUE(!d->options().resizable && !d->options().maximizable && d->options().shadow);
  auto scripts = d->init_scripts();
  // The dispatch window has two start scripts, and the context is the second. The re-target below
  // replaces the entry at index 1, so the order matters.
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_NE(scripts[0].find("data-pc-child-global-app-state"), std::string::npos);
  EXPECT_EQ(scripts[1], team::dispatch_ctx_script(team::dispatch_context("A", "Alpha", "mint")));

  // The window is moved and shrunk first, so the size and place checked below can come only from
  // the second open.
  d->set_position(10, 10);
  d->set_size(300, 300);
  EXPECT_EQ(call("open_dispatch_window", {{"teamId", "B"}, {"teamName", "Beta"}, {"theme", "dark"}}).second, nullptr);
  EXPECT_EQ(window("dispatch"), d);
  auto ctx_b = team::dispatch_context("B", "Beta", "dark");
  auto url_b = team::dispatch_url("dark", ctx_b);
  EXPECT_EQ(d->init_scripts()[1], team::dispatch_ctx_script(ctx_b)) << "a reload after the navigation sees team B";
  auto evals = v.backend().page("dispatch")->evals();
  // The context reaches the page by two roads: this script, run exactly once, moves the loaded
  // page to team B, and the replaced start script serves later loads.
  EXPECT_EQ(std::count(evals.begin(), evals.end(), team::dispatch_retarget_script(ctx_b, url_b)), 1);
  // On the 1920 x 1080 monitor (1920 - 560) / 2 is 680 and (1080 - 660) / 2 is 210, which gives
  // the right edge 1240 and the bottom edge 870.
  EXPECT_EQ(rect("dispatch"), (platform::Rect{680, 210, 1240, 870})) << "560 x 660, centred";
  EXPECT_TRUE(d->is_visible() && d->is_focused());
  // The theme passed with the call, dark, wins over the held mint.
  EXPECT_EQ(window_kit::window_background(app, *d), window_kit::kTransparent);
}

TEST_F(TeamWindows, DispatchWithoutAnyThemeIsLightWithAnEmptyTheme) {
  app.state<AppCredentials>()->set_theme("");
  // An empty team name is accepted. The empty theme stays in the address as "theme=", unlike in
  // the detail's address, where an empty part is dropped.
  call("open_dispatch_window", {{"teamId", "A"}, {"teamName", ""}});
  auto d = window("dispatch");
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->url().starts_with("dispatch-standalone.html?theme=&ctx="));
  EXPECT_EQ(test::json_after(d->init_scripts()[1], "window.__DISPATCH_CTX__ = ")["theme"], "");
  EXPECT_EQ(window_kit::window_background(app, *d), window_kit::kLightWindowBackground);
}

TEST_F(TeamWindows, DispatchArgumentsAreChecked) {
  EXPECT_FALSE(call("open_dispatch_window", {{"teamName", "x"}}).first);
  // A number is not converted to a string: the call fails, just as it does with the id missing,
  // and no window is built.
  EXPECT_FALSE(call("open_dispatch_window", {{"teamId", 7}, {"teamName", "x"}}).first);
  EXPECT_FALSE(window("dispatch"));
  EXPECT_EQ(call("close_dispatch_window").second, nullptr) << "no window is no error";
}

TEST_F(TeamWindows, TheDispatchWindowEndsWithTheTeamWindowNeverTheOtherWayRound) {
  // A failed ASSERT_TRUE in here leaves the lambda and not the test, so the checks after it still
  // run.
  auto open_both = [&] {
    call("show_team_window");
    call("open_dispatch_window", {{"teamId", "A"}, {"teamName", "Alpha"}});
    ASSERT_TRUE(window("team") && window("dispatch"));
  };
  open_both();
  EXPECT_EQ(call("close_dispatch_window").second, nullptr);
  v.flush_main();
  EXPECT_FALSE(window("dispatch"));
  EXPECT_TRUE(window("team")) << "closing the dispatch window leaves the team window";

  // The team window is still open from the step before, so only the dispatch window has to be
  // opened again.
  call("open_dispatch_window", {{"teamId", "A"}, {"teamName", "Alpha"}});
  window("team")->close();  // a destroy, as at sign-out
  // The queue is run twice, where closing the dispatch window alone took one run: its end here
  // follows from the team window's.
  v.flush_main();
  v.flush_main();
  EXPECT_FALSE(window("dispatch"));

  open_both();
  app.window_close_requested(*window("team"));  // the title bar's close
  v.flush_main();
  v.flush_main();
  EXPECT_FALSE(window("team") || window("dispatch"));

  open_both();
  EXPECT_EQ(call("close_team_window").second, nullptr);
  v.flush_main();
  v.flush_main();
  EXPECT_FALSE(window("team") || window("dispatch"));
  EXPECT_EQ(call("close_team_window").second, nullptr) << "nothing open is no error";
}

}  // namespace
}  // namespace norlet
