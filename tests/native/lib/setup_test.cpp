// The setup step at start: autostart on the first run, the default
// shortcuts, the tray, and the safety net five seconds later.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "framework/headless/headless_backend.h"
#include "core/neighbours.h"
#include "fake_neighbours.h"
#include "lib/run.h"
#include "lib/setup.h"
#include "platform/folders.h"
#include "platform/services.h"
#include "shell/shortcut_state.h"
#include "shell/shortcuts.h"
#include "eventually.h"
#include "test_app.h"
#include "platform/sim/autostart.h"
#include "window_kit/app_threads.h"

namespace norlet {
namespace {
namespace fs = std::filesystem;

// Start-up entries whose writes fail, as with a read-only configuration folder.
class FailingAutostart : public platform::sim::AutostartEntries {
 public:
  // Only the write is replaced. The text returned here is what the setup step is expected to print
  // after its own prefix.
  std::expected<void, std::string> write_run(const std::string&, const std::string&) override {
    return std::unexpected("read-only file system");
  }
};

// One program start on a virtual clock. `err` holds just what was printed while RunningApp was
// being constructed; a test that wants later output must start a capture of its own.
struct Start {
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::unique_ptr<test::RunningApp> run;
  std::string err;

  explicit Start(std::function<void(framework::HeadlessBackend&)> before = {}) {
    test::use_private_runtime_dir();
    auto backend = std::make_unique<framework::HeadlessBackend>();
    auto* raw = backend.get();
    // Runs while the backend is still owned here and no app exists, so a test can prepare desktop
    // services that the setup step will meet.
    if (before) before(*raw);
    auto app = build_application(std::move(backend), {"norlet"});
    app->desktop().set_clock(clock);
    testing::internal::CaptureStderr();
    run = std::make_unique<test::RunningApp>(std::move(app), raw);
    err = testing::internal::GetCapturedStderr();
  }
  framework::App& app() { return run->app(); }
  // The text must reach the end of a line, though something may stand before it.
  bool has(const std::string& line) const { return err.find(line + "\n") != std::string::npos; }
};

// Gives each test the state of a first run: a private runtime folder, no marker file and empty
// start-up entries. Tests that start the program several times share these entries and the marker
// between starts.
struct Setup : testing::Test {
  NeighbourReset neighbours;
  std::shared_ptr<platform::sim::AutostartEntries> entries = std::make_shared<platform::sim::AutostartEntries>();
  std::string name;
  fs::path marker;
  void SetUp() override {
    test::use_private_runtime_dir();
    platform::services().autostart = entries;
    // A throwaway start that serves to learn the product name and the marker's path from the
    // configuration. It counts as a first run itself, so its traces are wiped below.
    Start probe;
    name = probe.app().config().product_name;
    marker = platform::local_app_data_dir(probe.app().config().identifier) / kAutostartMarker;
    // The probe ends before the marker is deleted and the entries are replaced, so it cannot touch
    // either afterwards. Removing a marker that does not exist is no error.
    probe.run.reset();
    fs::remove(marker);
    entries = std::make_shared<platform::sim::AutostartEntries>();
    platform::services().autostart = entries;
  }
  void TearDown() override {
    // The services outlive a single test, so entries such as the failing ones must not stay behind
    // for the next.
    platform::services().autostart = std::make_shared<platform::sim::AutostartEntries>();
  }
  // A missing file gives an empty string.
  std::string marker_text() {
    std::ifstream in(marker);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(Setup, AutostartFirstRunThenRefreshThenRespectTheUser) {
  {
    Start first;
    EXPECT_TRUE(first.has("[autostart] enabled on first run")) << first.err;
    EXPECT_EQ(marker_text(), "1");
    EXPECT_TRUE(platform::autostart_on(*entries, name));
  }
  // Puts a stale path in the entry, as if the program had moved. The marker from the first start
  // remains, so the next start refreshes the entry instead of treating this as a first run.
  entries->write_run(name, "/old/place/norlet ");
  {
    Start later;
    EXPECT_TRUE(later.has("[autostart] refreshed exe path in autostart entry")) << later.err;
    EXPECT_NE(entries->read_run(name), "/old/place/norlet ");
  }
  entries->user_switch(name, false);
  {
    Start opted_out;
    EXPECT_TRUE(opted_out.has("[autostart] user disabled, respecting choice")) << opted_out.err;
    EXPECT_FALSE(platform::autostart_on(*entries, name));
  }
}

TEST_F(Setup, FailedFirstEnableWritesNoMarkerSoTheNextStartTriesAgain) {
  platform::services().autostart = std::make_shared<FailingAutostart>();
  {
    Start first;
    EXPECT_TRUE(first.has("[autostart] first-run enable failed: read-only file system")) << first.err;
  }
  EXPECT_FALSE(fs::exists(marker));
  // With working entries back and still no marker, the second start counts as a first run again.
  platform::services().autostart = entries;
  Start again;
  EXPECT_TRUE(again.has("[autostart] enabled on first run")) << again.err;
}

TEST_F(Setup, ShortcutHeldElsewhereIsLeftOutAndTheRestWork) {
  Start start([](framework::HeadlessBackend& b) {
    // The combination is taken before the app is built, because the setup step registers the
    // defaults during the start.
    b.desktop_services().hold_elsewhere({framework::kModCtrl | framework::kModShift, "S"});
  });
  EXPECT_TRUE(start.has("[shortcuts] 默认快捷键 screenshot=Ctrl+Shift+S 注册失败 (可能被其他程序占用)")) << start.err;
  auto listed = shell::get_shortcuts(start.app());
  EXPECT_EQ(listed.size(), 5u);
  EXPECT_FALSE(listed.contains("screenshot"));
  auto& shell = start.run->backend().desktop_services();
  // Asks the desktop services as well as the list: the held combination must not be registered for
  // this program, and every other default must be.
  for (const auto& [action, text] : shell::default_shortcuts()) {
    EXPECT_EQ(shell.is_registered(shell::to_accelerator(*shell::parse_shortcut(text))), action != "screenshot") << action;
  }
}

TEST_F(Setup, TrayHasTheQuitEntryOnlyAndTheDayWidgetOpens) {
  Start start;
  auto trays = start.run->backend().desktop_services().trays();
  ASSERT_EQ(trays.size(), 1u);
  EXPECT_EQ(trays[0].options.tooltip, "Norlet");
  EXPECT_EQ(trays[0].menu.items.size(), 1u);
  EXPECT_EQ(trays[0].menu.items[0].id, "quit");
  EXPECT_TRUE(start.has("[desktop-day] open via BUILD (no existing webview)")) << start.err;
  EXPECT_NE(start.app().window("desktop-day"), nullptr);
}

TEST_F(Setup, AFailedTrayEndsTheProcessWithTheSetupReport) {
  // The threadsafe style runs the test binary anew for the child instead of going on from a fork,
  // which matters in a process that has had app threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Keeps the whole start inside the death statement, so only the child builds the app with the
  // refused tray. The pattern accepts the report as the first line or after other output.
  auto start = [] {
    auto backend = std::make_unique<framework::HeadlessBackend>();
    backend->desktop_services().refuse_trays("no tray host");
    auto* raw = backend.get();
    test::RunningApp run(build_application(std::move(backend), {"norlet"}), raw);
  };
  // Not captured: the report must reach the process's own standard error.
  EXPECT_DEATH(start(), "(^|\n)Failed to setup app: no tray host\n");
}

TEST_F(Setup, SafetyNetOpensTheLoginWindowWhenNothingIsVisible) {
  test::fake_slot<test::FakeWidgets>();  // a day widget that never opens
  Start start;
  auto& threads = window_kit::app_threads(start.app());
  // The net's thread must already be asleep on the virtual clock. If the clock moved first, the
  // delay would be counted from the later time and the steps below would not add up.
  ASSERT_TRUE(threads.wait_for_sleepers(1, std::chrono::seconds(2)));
  // The capture made by Start has ended, so the line the net prints later needs a new one.
  testing::internal::CaptureStderr();
  // One millisecond short of the delay: no window may open and the thread must still be asleep.
  // The single millisecond added afterwards completes the wait.
  start.clock->advance(kSafetyNetDelayMs - 1);
  start.app().run_on_main([] {}).wait();
  EXPECT_TRUE(threads.wait_for_sleepers(1, std::chrono::seconds(2))) << "still waiting";
  EXPECT_EQ(start.app().window("login"), nullptr);
  start.clock->advance(1);
  // The net's thread wakes on its own and posts the login window.
  EXPECT_TRUE(test::eventually([&] { return start.app().window("login") != nullptr; }));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[startup-safety-net] 5s 后无可见窗口,强弹登录窗\n"),
            std::string::npos);
  EXPECT_NE(start.app().window("login"), nullptr);
}

TEST_F(Setup, SafetyNetCountsAParkedButVisibleWindow) {
  // The day widget's page parks it off-screen while it waits for a sign-in.
  test::fake_slot<test::FakeWidgets>()->on_open_desktop_day = [](framework::App& app) -> Done {
    framework::WindowOptions o;
    o.label = "desktop-day";
    // Far off any screen but not hidden, so the net must still count it as visible.
    o.x = -32000;
    o.y = -32000;
    if (auto w = app.build_window(o); !w) return std::unexpected(w.error());
    return {};
  };
  Start start;
  // Called directly, without waiting for the delay. The round trip to the main thread then lets a
  // posted login window be built, so the check cannot pass merely by looking too early.
  safety_net_check(start.app());
  start.run->app().run_on_main([] {}).wait();
  EXPECT_EQ(start.app().window("login"), nullptr);
  // Now truly hidden, the same window no longer counts, and the second check opens the login
  // window.
  start.app().window("desktop-day")->hide();
  safety_net_check(start.app());
  start.run->app().run_on_main([] {}).wait();
  EXPECT_NE(start.app().window("login"), nullptr);
}

}  // namespace
}  // namespace norlet
