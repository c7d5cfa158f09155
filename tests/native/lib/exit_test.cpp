/*
 * Checks how the program ends, what keeps it running, and how windows and the desktop model follow
 * along. Pages drive most steps through commands, and the tests read the outcome from the app, the
 * desktop model or the exit code. The last test puts an app on a virtual clock and hooks a window
 * procedure to see timers and posted messages arrive. Counters raised in callbacks are atomic
 * because the test thread polls them while the app runs.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "local_share/local_share_state.h"
#include "platform/clock.h"
#include "platform/win_constants.h"
#include "test_app.h"

namespace norlet {
namespace {

using namespace std::chrono_literals;
using test::await;

TEST(Exit, QuitStopsSharesThenEndsWithZero) {
  test::RunningApp run;
  auto shares = run.app().state<local_share::LocalShareState>();
  auto live = std::make_shared<local_share::LocalShareSession>();
  live->snapshot.session_id = "s1";
  // The largest possible expiry, so the stop seen below comes from quitting and not from time
  // running out.
  live->expires_at_secs = UINT64_MAX;
  live->paused = true;
  auto done = std::make_shared<local_share::LocalShareSession>();
  done->snapshot.session_id = "s2";
  done->stopped = true;
  {
    // The app is already running, so the map is replaced under its mutex.
    std::lock_guard lock(shares->sessions_mutex);
    shares->sessions = {{"s1", live}, {"s2", done}};
  }
  std::atomic<int> stopped_events{0};
  // Listens before the quit is sent, or the event could be missed. An event without a phase reads
  // as an empty string and is not counted.
  run.app().listen("local-share-state-changed", [&](const std::string&, const Json& p) {
    if (p.value("phase", "") == "stopped") ++stopped_events;
  });
  auto page = run.open_page("main");
  ASSERT_TRUE(page);
  auto quit = page->invoke("quit_app");
  auto answer = await(quit);
  ASSERT_TRUE(answer && answer->ok);
  EXPECT_EQ(answer->json, "null");
  EXPECT_EQ(run.wait_exit(5s), 0);
  EXPECT_TRUE(live->stopped);
  EXPECT_FALSE(live->paused);
  EXPECT_EQ(take_share_snapshot(*live).phase, "stopped");
  EXPECT_EQ(stopped_events.load(), 1);  // the already stopped session is not reported again
}

// With its only window closed the loop must still be running 300 ms later. An explicit exit
// request then ends it, and its code 3 comes out unchanged.
TEST(Exit, ClosingTheLastWindowKeepsTheProgramRunning) {
  test::RunningApp run;
  auto page = run.open_page("settings");
  ASSERT_TRUE(page);
  auto close = page->invoke("plugin:window|close");
  ASSERT_TRUE(await(close));
  EXPECT_EQ(run.app().window("settings"), nullptr);
  EXPECT_FALSE(run.wait_exit(300ms));
  // A window opens again under the same label while the loop lives on.
  EXPECT_TRUE(run.open_page("settings"));
  ASSERT_TRUE(run.app().request_exit(3));
  EXPECT_EQ(run.wait_exit(5s), 3);
}

TEST(Exit, WindowOperationsGoThroughTheDesktopModel) {
  test::RunningApp run;
  auto page = run.open_page("main");
  ASSERT_TRUE(page);
  auto w = run.app().window("main");
  ASSERT_TRUE(w);
  EXPECT_TRUE(run.app().desktop().is_visible(w->hwnd()));
  auto hide = page->invoke("plugin:window|hide");
  ASSERT_TRUE(await(hide));
  EXPECT_FALSE(run.app().desktop().is_visible(w->hwnd()));
  auto visible = page->invoke("plugin:window|is_visible");
  auto v = await(visible);
  ASSERT_TRUE(v && v->ok);
  // The answer itself is ok; `false` is the value it carries, and it must agree with what the
  // desktop model said above.
  EXPECT_EQ(v->json, "false");
  auto state = run.app().desktop().state(w->hwnd());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->class_name, framework::kFrameworkWindowClass);
}

}  // namespace
}  // namespace norlet

namespace norlet {
namespace {

TEST(ModelPump, TimersAndPostedMessagesReachFrameworkWindows) {
  test::use_private_runtime_dir();
  auto clock = std::make_shared<platform::VirtualClock>();
  framework::Builder builder;
  auto backend = std::make_unique<framework::HeadlessBackend>();
  // The builder takes ownership of the backend, so a plain pointer is kept for RunningApp.
  auto* headless = backend.get();
  builder.backend(std::move(backend));
  auto built = builder.build(framework::Context{});
  ASSERT_TRUE(built);
  (*built)->desktop().set_clock(clock);
  // The virtual clock is in place before the app is handed over, so the timer below is measured on
  // virtual time from the start.
  test::RunningApp run(std::move(*built), headless);

  framework::WindowOptions o;
  o.label = "desktop-day";
  auto w = run.app().build_window(o);
  ASSERT_TRUE(w);
  auto hwnd = (*w)->hwnd();
  auto& desktop = run.app().desktop();
  std::atomic<int> timers{0}, posted{0};
  // The old procedure is known only once the hook is installed. The hook therefore captures this
  // shared holder, which the assignment then fills.
  auto previous = std::make_shared<platform::WndProc>();
  *previous = desktop.set_window_proc(hwnd, std::make_shared<const platform::WndProcFn>(
      [&, previous](platform::Hwnd h, platform::Msg m, platform::WParam wp, platform::LParam lp) -> platform::LResult {
        if (m == platform::kWmTimer && wp == 41394) ++timers;
        if (m == platform::kWmUser + 7) ++posted;
        return desktop.call_window_proc(*previous, h, m, wp, lp);
      }));
  desktop.set_timer(hwnd, 41394, 100);
  desktop.post_message(hwnd, platform::kWmUser + 7, 0, 0);

  // Tries for about a second, 200 rounds of 5 ms, then tests the condition one last time.
  auto wait_for = [](auto pred) {
    for (int i = 0; i < 200 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pred();
  };
  EXPECT_TRUE(wait_for([&] { return posted.load() == 1; }));
  EXPECT_EQ(timers.load(), 0);  // the virtual clock has not moved
  clock->advance(100);
  EXPECT_TRUE(wait_for([&] { return timers.load() == 1; }));
  // The clock goes from 100 to 350, past the due times 200 and 300. The check asks for just one
  // further tick, so it holds whether the two arrive singly or merged.
  clock->advance(250);
  EXPECT_TRUE(wait_for([&] { return timers.load() >= 2; }));
  desktop.kill_timer(hwnd, 41394);
}

}  // namespace
}  // namespace norlet
