// The 3D workbench hand-shake: the context the workbench gets, its scripts,
// the launcher, the hidden workbench in its own web context, progress, the
// swap and the wait for a workbench that is still closing.
#include <filesystem>

#include "core/app_credentials.h"
#include "framework/browser_args.h"
#include "framework/close_request.h"
#include "framework/render_hidden.h"
#include "platform/folders.h"
#include "window_kit/window_helpers.h"
#include "team/dispatch_3d.h"
#include "team_fixture.h"

namespace norlet {
namespace {
using team::kLauncherLabel;
using team::kWorkbenchLabel;

// A missing opacity becomes 80 and a given one is held to 60..100, so 30 gives 60 and 250 gives
// 100. INT64_MIN shows that the limit applies to the full 64-bit value before it is narrowed to
// int.
TEST(Dispatch3dContext, OpacityAndTeamIdRules) {
  for (auto [in, want] : std::vector<std::pair<std::optional<std::int64_t>, int>>{
           {std::nullopt, 80}, {30, 60}, {250, 100}, {60, 60}, {100, 100}, {-5, 60}, {INT64_MIN, 60}}) {
    EXPECT_EQ(team::clamp_widget_opacity(in), want);
  }
  test::VirtualApp v;
  auto read = [&](const char* json) { return team::read_dispatch_3d_context(v.app(), Json::parse(json)); };
  // The same rule seen through JSON, where a value counts if it is a whole number that fits a
  // signed 64-bit integer. 90.5 and "90" are neither rounded nor parsed and fall back to 80.
  // 18446744073709551615 doesn't fit and also gives 80, while 9223372036854775807 just fits and is
  // clamped to 100.
  struct Case {
    const char* context;
    int opacity;
  } opacities[] = {
      {R"({"teamId":"t"})", 80},
      {R"({"teamId":"t","widgetOpacity":95})", 95},
      {R"({"teamId":"t","widgetOpacity":30})", 60},
      {R"({"teamId":"t","widgetOpacity":90.5})", 80},
      {R"({"teamId":"t","widgetOpacity":"90"})", 80},
      {R"({"teamId":"t","widgetOpacity":18446744073709551615})", 80},
      {R"({"teamId":"t","widgetOpacity":9223372036854775807})", 100},
      {R"({"teamId":"t","widgetOpacity":-9223372036854775808})", 60},
  };
  for (const auto& c : opacities) {
    auto ctx = read(c.context);
    ASSERT_TRUE(ctx) << c.context;
    EXPECT_EQ((*ctx)["widgetOpacity"], c.opacity) << c.context;
  }
  // The team id must be a non-empty string. A context that isn't an object, such as a bare string
  // or an array, yields the same error instead of an exception.
  for (const char* bad : {R"({})", R"({"teamId":""})", R"({"teamId":7})", R"({"teamId":null})", R"("t")", "[]"}) {
    auto ctx = read(bad);
    ASSERT_FALSE(ctx) << bad;
    EXPECT_EQ(ctx.error(), "3D workbench teamId is missing");
  }
  auto blank = read(R"({"teamId":" "})");
  ASSERT_TRUE(blank);
  EXPECT_EQ((*blank)["teamId"], " ") << "not trimmed";
}

TEST(Dispatch3dContext, OnlyTheFiveKeysReachTheWorkbenchSortedAndCompact) {
  test::VirtualApp v;
  // A theme other than the "dark" used below, so the result shows whether it came from the held
  // state or from the context.
  v.app().state<AppCredentials>()->set_theme("mint");
  auto ctx = team::read_dispatch_3d_context(
      v.app(), Json::parse(R"({"token":"secret","server":"http://x","teamName":7,"teamId":"t-1",
                              "memberSnapshot":{"teamId":"t-1","members":[{"name":"A"}]},"widgetOpacity":70})"));
  ASSERT_TRUE(ctx);
  // Comparing the dumped text rather than the parsed value also pins the key order and the lack of
  // spaces. The address of a page is built from this context, and the tests below compare
  // addresses as whole strings.
  EXPECT_EQ(ctx->dump(), R"({"memberSnapshot":{"teamId":"t-1","members":[{"name":"A"}]},"teamId":"t-1",)"
                         R"("teamName":"","theme":"mint","widgetOpacity":70})")
      << "the token and the address are dropped; a non-text name is empty; the held theme fills in";
  // A missing snapshot keeps its key with a null value, and a theme in the context wins over the
  // held "mint".
  auto none = team::read_dispatch_3d_context(v.app(), Json::parse(R"({"teamId":"t","theme":"dark"})"));
  EXPECT_EQ((*none)["memberSnapshot"], nullptr);
  EXPECT_EQ((*none)["theme"], "dark");
}

TEST(Dispatch3dContext, ScriptsSetTheContextAndStorageThenNavigate) {
  // Holds what can break JSON placed inside a script: quotes, the U+2028 line separator and a
  // closing script tag.
  const std::string name = "A 'b' \u2028 </script>";
  Json ctx = team::dispatch_3d_context("t-1", name, "dark", 70, Json{{"teamId", "t-1"}});
  auto init = team::dispatch_3d_ctx_script(ctx);
  EXPECT_TRUE(init.starts_with("window.__DISPATCH_3D_CTX__={"));
  // Reading the name back unchanged proves that the awkward characters were escaped and not
  // removed; the next check proves that they don't appear raw.
  EXPECT_EQ(test::json_after(init, "window.__DISPATCH_3D_CTX__=")["teamName"], name);
  for (const char* bad : {"</script>", "\u2028", "\n"}) EXPECT_EQ(init.find(bad), std::string::npos) << bad;
  // Gives a part's offset in the script, so the comparisons below check order: the context is
  // stored first, then the opacity, then the member snapshot.
  auto at = [&](const char* part) { return init.find(part); };
  EXPECT_LT(at("sessionStorage.setItem('__DISPATCH_3D_CTX__'"), at("localStorage.setItem('desktop_widget_opacity_v1'"));
  EXPECT_LT(at("localStorage.setItem('desktop_widget_opacity_v1'"), at("'__dispatch_3d_member_snapshot_v1'"));
  EXPECT_TRUE(init.ends_with("}catch(_){}")) << "one try whose catch swallows everything";

  auto url = team::workbench_url("dark", ctx);
  EXPECT_TRUE(url.starts_with("dispatch-3d-workbench.html?theme=dark&ctx=%7B%22memberSnapshot%22"));
  // The retarget script puts this address between single quotes, so a raw quote, backslash or line
  // break would end or corrupt that string. Percent-encoding takes care of it, as with the brace
  // and quote that become %7B%22 above.
  EXPECT_EQ(url.find_first_of("'\"\\<> \n"), std::string::npos);
  auto retarget = team::dispatch_3d_retarget_script(ctx, url);
  // The storing script and the navigation share one function, in that order, so the page being
  // loaded finds the new context already in storage.
  EXPECT_EQ(retarget, "(function(){" + init + "window.location.href='" + url + "';})();");
  // An empty theme keeps its parameter. The first 57 characters end exactly after the encoded
  // opening brace of the context.
  EXPECT_EQ(team::launcher_url("", 80, ctx).substr(0, 57), "dispatch-3d-launcher.html?theme=&widgetOpacity=80&ctx=%7B");
}

// The common arguments begin with the whole workbench string, so the tail they add is what turns
// WebGL off. The pinned length makes an edit to the workbench arguments fail here even if both
// strings change together.
TEST(Dispatch3dContext, OnlyTheWorkbenchArgumentsKeepWebgl) {
  EXPECT_FALSE(framework::web_view_features(window_kit::kBrowserArgs).webgl);
  EXPECT_TRUE(framework::web_view_features(team::kWorkbenchBrowserArgs).webgl);
  EXPECT_EQ(std::string_view(team::kWorkbenchBrowserArgs).size(), 271u);
  EXPECT_TRUE(std::string_view(window_kit::kBrowserArgs).starts_with(team::kWorkbenchBrowserArgs));
}

// Fixture for the window tests. The closing flag lives outside the fixture and outlasts a test, so
// it is cleared before and after: one left set would make the next prepare wait for a window that
// isn't closing. The two events are collected from the start, so a test can also assert that
// nothing was sent.
struct Workbench3d : test::TeamFixture {
  Workbench3d() {
    one_monitor(1920, 1080, 1.0);
    team::dispatch_3d_closing() = false;
    collect("dispatch-3d-progress");
    collect("dispatch-3d-loading-visible");
  }
  ~Workbench3d() override { team::dispatch_3d_closing() = false; }
  // The opacity of 30 lies below the minimum on purpose: the addresses checked later must contain
  // 60.
  Json open_args(const std::string& team) {
    return {{"teamId", team}, {"teamName", "Team " + team}, {"theme", "dark"}, {"widgetOpacity", 30},
            {"memberSnapshot", {{"teamId", team}, {"createdAt", 1}, {"members", Json::array()}}}};
  }
  // Prepare as the launcher page calls it, with the context of its address.
  std::future<framework::Answer> prepare(const Json& context) {
    // Goes through the launcher's page, so a launcher must be open first. Returns the future
    // without waiting, since a prepare can stay blocked until the test moves the clock or closes a
    // window.
    return v.backend().page(kLauncherLabel)->invoke("prepare_dispatch_3d_workbench", {{"context", context}});
  }
  // Waits for the reply, then flushes the main thread so that window work queued by the call is
  // done before the test looks at it. A dropped or late reply gives "no answer", which can't be
  // mistaken for one of the error texts expected here.
  std::pair<bool, Json> answer(std::future<framework::Answer>& f) {
    auto a = test::await(f);
    v.flush_main();
    if (!a) return {false, "no answer"};
    return {a->ok, Json::parse(a->json)};
  }
  // The context open_args("A") hands the launcher.
  Json launcher_context() {
    // Must stay in step with open_args("A"): same team, name, theme and snapshot, with the opacity
    // already clamped from 30 to 60.
    return team::dispatch_3d_context(
        "A", "Team A", "dark", 60, Json{{"teamId", "A"}, {"createdAt", 1}, {"members", Json::array()}});
  }
};

// Checks the launcher's window options and address, then opens it for another team. The second
// call must build a new window rather than reuse the first, and a call without a team id must
// fail.
TEST_F(Workbench3d, OpenShowsTheLauncherAndASecondOpenClosesTheOldOneFirst) {
  EXPECT_EQ(call("open_dispatch_3d_workbench", open_args("A")).second, nullptr);
  auto first = window(kLauncherLabel);
  ASSERT_TRUE(first);
  const auto& o = first->options();
  EXPECT_EQ(o.title, "3D 派单工作台");
  EXPECT_EQ(std::tuple(o.width, o.height, *o.min_width, *o.min_height), std::tuple(1280, 820, 980, 680));
  EXPECT_TRUE(!o.resizable && !o.maximizable && o.decorations && o.transparent && !o.skip_taskbar);
  EXPECT_EQ(o.browser_args, window_kit::kBrowserArgs);
  EXPECT_TRUE(first->is_visible() && first->is_focused());
  EXPECT_EQ(first->url(), team::launcher_url("dark", 60, launcher_context()));
  EXPECT_EQ(window_kit::window_background(app, *first), window_kit::kTransparent);
  // The launcher has a single init script, the one with the child app-state marker; its own
  // context reaches it through the address.
  ASSERT_EQ(first->init_scripts().size(), 1u);
  EXPECT_NE(first->init_scripts()[0].find("data-pc-child-global-app-state"), std::string::npos);

  auto args = open_args("B");
  // Without an opacity the launcher's address must carry the default of 80.
  args.erase("widgetOpacity");
  EXPECT_EQ(call("open_dispatch_3d_workbench", args).second, nullptr);
  EXPECT_TRUE(first->closed()) << "the old launcher went first";
  auto second = window(kLauncherLabel);
  ASSERT_TRUE(second && second != first);
  EXPECT_NE(second->url().find("&widgetOpacity=80&"), std::string::npos);
  EXPECT_FALSE(call("open_dispatch_3d_workbench", {{"teamName", "x"}}).first) << "teamId is required";
}

TEST_F(Workbench3d, PrepareBuildsTheWorkbenchHiddenInItsOwnContextThenRetargets) {
  call("open_dispatch_3d_workbench", open_args("A"));
  // The expected script and address are built from launcher_context without the token, so equality
  // below proves that the token was dropped.
  Json with_token = launcher_context();
  with_token["token"] = "secret";
  auto f = prepare(with_token);
  EXPECT_EQ(answer(f).second, nullptr);
  auto w = window(kWorkbenchLabel);
  ASSERT_TRUE(w);
  const auto& o = w->options();
  EXPECT_FALSE(w->is_visible());
  // The window is invisible yet still has to draw, so that it can be ready before it is shown.
  EXPECT_TRUE(framework::renders_hidden(app, *w) && o.resizable && o.maximizable);
  EXPECT_EQ(o.browser_args, team::kWorkbenchBrowserArgs);
  // A separate data folder gives the workbench its own web context, and the folder must exist on
  // disk by the time prepare has answered.
  auto folder = platform::local_app_data_dir(app.config().identifier) / "webview2-dispatch-3d";
  EXPECT_EQ(o.data_directory, folder.string());
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  ASSERT_EQ(w->init_scripts().size(), 1u);
  EXPECT_EQ(w->init_scripts()[0], team::dispatch_3d_ctx_script(launcher_context())) << "the token is dropped";
  EXPECT_EQ(w->url(), team::workbench_url("dark", launcher_context()));

  // Shown, then a second launch for team B re-targets the same window.
  w->show();
  v.flush_main();
  call("open_dispatch_3d_workbench", open_args("B"));
  // Has no snapshot, unlike team A, so a leftover of A's members would show up as a difference in
  // the script.
  Json b = team::dispatch_3d_context("B", "Team B", "dark", 60, nullptr);
  f = prepare(b);
  EXPECT_EQ(answer(f).second, nullptr);
  EXPECT_EQ(window(kWorkbenchLabel), w);
  EXPECT_FALSE(w->is_visible()) << "hidden again until its next first frame";
  EXPECT_EQ(w->init_scripts()[0], team::dispatch_3d_ctx_script(b)) << "a reload after the navigation sees team B";
  auto url_b = team::workbench_url("dark", b);
  auto evals = v.backend().page(kWorkbenchLabel)->evals();
  // Counted rather than searched for, because running the retarget twice would load the page
  // twice.
  EXPECT_EQ(std::count(evals.begin(), evals.end(), team::dispatch_3d_retarget_script(b, url_b)), 1);
  EXPECT_EQ(w->url(), url_b);

  // The context is checked even when a workbench is already there, so an empty id is refused
  // instead of retargeting the window.
  f = prepare(Json{{"teamId", ""}});
  auto bad = answer(f);
  EXPECT_EQ(bad, (std::pair<bool, Json>{false, "3D workbench teamId is missing"}));
}

TEST_F(Workbench3d, ProgressIsClampedAndOnlyRelayedToALauncher) {
  auto progress = [&](int percent) {
    return call("report_dispatch_3d_progress", {{"percent", percent}, {"stage", "team.3d.loading.data"}});
  };
  EXPECT_EQ(progress(50).second, nullptr);
  EXPECT_TRUE(heard_of("dispatch-3d-progress").empty()) << "no launcher, nothing emitted";
  call("open_dispatch_3d_workbench", open_args("A"));
  // -5 is relayed as 0 and 140 as 100. With the report below that makes three events, since the
  // earlier report of 50 found no launcher.
  progress(-5);
  progress(140);
  call("report_dispatch_3d_progress", {{"percent", 78}, {"stage", "team.3d.loading.layout"}, {"vars", {{"count", 5}}}});
  auto heard = heard_of("dispatch-3d-progress");
  ASSERT_EQ(heard.size(), 3u);
  // A report without vars still carries the key, with a null value.
  EXPECT_EQ(heard[0], (Json{{"percent", 0}, {"stage", "team.3d.loading.data"}, {"vars", nullptr}}));
  EXPECT_EQ(heard[1]["percent"], 100);
  EXPECT_EQ(heard[2]["vars"], (Json{{"count", 5}}));
}

TEST_F(Workbench3d, ShowSwapsTheWindowsAndWithoutAWorkbenchLeavesTheLauncher) {
  call("open_dispatch_3d_workbench", open_args("A"));
  // A missing workbench must be detected before anything else happens: closing the launcher first
  // would leave the user with no window.
  EXPECT_EQ(call("show_dispatch_3d_workbench_loading"), (std::pair<bool, Json>{false, "3D workbench window not found"}));
  EXPECT_TRUE(window(kLauncherLabel)) << "the launcher stays open";
  EXPECT_TRUE(heard_of("dispatch-3d-loading-visible").empty());

  auto f = prepare(launcher_context());
  answer(f);
  // Called from the workbench's own page this time. The launcher's removal is checked after a
  // flush, once the queued main-thread work has run.
  EXPECT_EQ(call_as(kWorkbenchLabel, "show_dispatch_3d_workbench_loading", Json::object()).second, nullptr);
  v.flush_main();
  auto w = window(kWorkbenchLabel);
  EXPECT_TRUE(w->is_visible() && w->is_focused());
  EXPECT_FALSE(window(kLauncherLabel));
  EXPECT_EQ(heard_of("dispatch-3d-loading-visible"), std::vector<Json>{nullptr});
}

// Sets the flag by hand while the old window stays open, which holds prepare in its wait. That
// wait runs on the virtual clock in steps of 25 ms, so real time spent in wait_for doesn't bring
// it nearer its limit.
TEST_F(Workbench3d, APrepareWaitsForAClosingWorkbench) {
  call("open_dispatch_3d_workbench", open_args("A"));
  auto f = prepare(launcher_context());
  answer(f);
  auto old = window(kWorkbenchLabel);

  // Destroyed within the wait: the new workbench is built and the flag cleared.
  team::dispatch_3d_closing() = true;
  f = prepare(launcher_context());
  EXPECT_EQ(f.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  // Time passing isn't enough to end the wait, because the old window still exists.
  v.advance(100);
  EXPECT_EQ(f.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "still waiting";
  old->close();
  v.flush_main();
  // One more step lets the wait notice that the window has gone.
  v.advance(25);
  EXPECT_EQ(answer(f).second, nullptr);
  auto fresh = window(kWorkbenchLabel);
  EXPECT_TRUE(fresh && fresh != old);
  EXPECT_FALSE(team::dispatch_3d_closing().load());

  // Never destroyed: after 200 steps of 25 ms the prepare gives up, the flag stays.
  team::dispatch_3d_closing() = true;
  f = prepare(launcher_context());
  // The call reaches its worker (and the wait its first step) before the clock moves.
  EXPECT_EQ(f.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  // The limit is 200 times 25 ms, or 5000 ms. 4975 ms leaves it one step short, and the next 25 ms
  // reach it.
  v.advance(4975);
  EXPECT_EQ(f.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "not before 5 s";
  v.advance(25);
  EXPECT_EQ(answer(f), (std::pair<bool, Json>{false, "previous 3D workbench window is still closing"}));
  // Giving up doesn't clear the flag, as the old window is still there; the fixture's destructor
  // does it for the next test.
  EXPECT_TRUE(team::dispatch_3d_closing().load());
}

TEST_F(Workbench3d, TheWorkbenchsCloseAndDestructionDriveTheFlag) {
  call("open_dispatch_3d_workbench", open_args("A"));
  auto f = prepare(launcher_context());
  answer(f);
  bool seen_closing = false;
  window(kWorkbenchLabel)->listen_events([&](framework::WindowEventKind kind, const Json&) {
    // The flag has to be read inside the event: by the time the flushes return, the destruction
    // has cleared it again.
    if (kind == framework::WindowEventKind::CloseRequested) seen_closing = team::dispatch_3d_closing().load();
  });
  framework::request_close(app, *window(kWorkbenchLabel));
  v.flush_main();
  // A second turn, so that work posted during the first has run too before the checks.
  v.flush_main();
  EXPECT_TRUE(seen_closing) << "set by the close request";
  EXPECT_FALSE(window(kWorkbenchLabel));
  EXPECT_FALSE(team::dispatch_3d_closing().load()) << "cleared by the destruction";
}

}  // namespace
}  // namespace norlet

namespace norlet {
// The workbench keeps its own storage: the opening page's language travels in
// the context, and its script stores it there before the texts module reads it.
TEST(Dispatch3dContext, TheOpeningPagesLanguageReachesTheWorkbenchStorage) {
  test::VirtualApp v;
  // Two languages are kept as given; an unknown one such as "fr" and an empty one are dropped
  // without failing the whole context.
  for (const auto& [given, kept] : std::vector<std::pair<std::string, std::string>>{
           {"en-US", "en-US"}, {"zh-CN", "zh-CN"}, {"fr", ""}, {"", ""}}) {
    auto ctx = team::read_dispatch_3d_context(v.app(), Json{{"teamId", "t"}, {"lang", given}});
    ASSERT_TRUE(ctx);
    // A missing key is read as empty text, so the expected value "" covers a context without the
    // key.
    EXPECT_EQ(ctx->contains("lang") ? (*ctx)["lang"].get<std::string>() : "", kept) << given;
  }
  auto ctx = team::read_dispatch_3d_context(v.app(), Json{{"teamId", "t"}, {"lang", "en-US"}});
  EXPECT_NE(team::dispatch_3d_ctx_script(*ctx).find("localStorage.setItem('lang',"), std::string::npos);
}
}  // namespace norlet
