// Keep-awake and autostart through their page commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/linux/linux_services.h"
#include "platform/services.h"
#include "shell/autostart.h"
#include "shell/keep_awake.h"
#include "shell_app.h"
#include "platform/sim/power_requests.h"

namespace norlet {
namespace {

using Kind = platform::PowerRequestKind;
using PCall = platform::sim::PowerRequests::Call;
namespace fs = std::filesystem;

// Drives the keep-awake commands through a scripted page against a simulated power service. The
// simulation records its calls, so a test can compare both what the page is told and what the
// system was asked to do.
struct KeepAwakeCommands : testing::Test {
  std::shared_ptr<platform::sim::PowerRequests> power = std::make_shared<platform::sim::PowerRequests>();
  std::unique_ptr<test::RunningApp> run;
  std::shared_ptr<framework::ScriptedPage> page;
  void SetUp() override {
    // The simulation goes in before the app is built, so the app finds it from its first look at
    // services().
    platform::services().power_requests = power;
    run = test::shell_app();
    page = run->open_page("tools");
  }
  // The answer comes back as text, "ok <json>" or "err <json>". The page sends keepDisplayOn,
  // while the status it gets back spells the same choice keep_display_on.
  std::string set(bool enabled, bool display) {
    auto f = page->invoke("keep_awake_set", {{"enabled", enabled}, {"keepDisplayOn", display}});
    return test::answer_text(f);
  }
  std::string status() {
    auto f = page->invoke("keep_awake_status");
    return test::answer_text(f);
  }
};

TEST_F(KeepAwakeCommands, SwitchesTheRequestsOnceEach) {
  EXPECT_EQ(status(), R"(ok {"enabled":false,"keep_display_on":false,"supported":true})");
  // Asking for the status must not create a power request; only a set command does.
  EXPECT_TRUE(power->calls().empty());

  EXPECT_EQ(set(false, false), R"(ok {"enabled":false,"keep_display_on":false,"supported":true})");
  // The first set command creates the request even though both choices are off, and nothing is set
  // on it yet.
  EXPECT_EQ(power->calls(), std::vector<PCall>{{"create"}});
  EXPECT_EQ(power->reasons(), std::vector<std::string>{shell::kKeepAwakeReason});

  EXPECT_EQ(set(true, true), R"(ok {"enabled":true,"keep_display_on":true,"supported":true})");
  EXPECT_EQ(set(true, true), R"(ok {"enabled":true,"keep_display_on":true,"supported":true})");
  EXPECT_EQ(set(true, false), R"(ok {"enabled":true,"keep_display_on":false,"supported":true})");
  EXPECT_TRUE(power->active(Kind::SystemRequired));
  EXPECT_FALSE(power->active(Kind::DisplayRequired));
  // Only the system request is cleared here, because (true, false) has already cleared the display
  // one. The answer still says keep_display_on true: it is the remembered choice, not an active
  // request.
  EXPECT_EQ(set(false, true), R"(ok {"enabled":false,"keep_display_on":true,"supported":true})");
  EXPECT_EQ(set(true, true), R"(ok {"enabled":true,"keep_display_on":true,"supported":true})");

  // calls() holds everything since the fixture was built, so the list starts with the earlier
  // create. That create appears once, which shows that later commands reuse the request.
  std::vector<PCall> expected = {
      {"create"},
      {"set", Kind::SystemRequired}, {"set", Kind::DisplayRequired},  // (true, true) twice sets each once
      {"clear", Kind::DisplayRequired},                               // (true, false)
      {"clear", Kind::SystemRequired},                                // (false, true)
      {"set", Kind::SystemRequired}, {"set", Kind::DisplayRequired},  // on again restores the display
  };
  EXPECT_EQ(power->calls(), expected);
  EXPECT_EQ(status(), R"(ok {"enabled":true,"keep_display_on":true,"supported":true})");
}

// Takes one app through a failed creation, then a failed set, then recovery, so each step also
// checks the state that the step before left behind.
TEST_F(KeepAwakeCommands, FailedRequestsAreNotReportedAsOn) {
  power->fail_create(true);
  // Off as it really is; the display choice stays what the page asked for.
  EXPECT_EQ(set(true, true), R"(ok {"enabled":false,"keep_display_on":true,"supported":false})");
  power->fail_create(false);
  power->fail_set(true);
  // Creation is tried again; the request exists but cannot be set: a failure
  // the page shows, and the status says off.
  EXPECT_EQ(set(true, true), "err \"the power request could not be set\"");
  // supported is true again because creation worked this time, even though setting failed. enabled
  // stays false, so the page never shows a request that is not held.
  EXPECT_EQ(status(), R"(ok {"enabled":false,"keep_display_on":true,"supported":true})");
  EXPECT_EQ(set(false, true), R"(ok {"enabled":false,"keep_display_on":true,"supported":true})")
      << "switching off needs nothing from the system";
  // The same app recovers without a restart once the system accepts the request.
  power->fail_set(false);
  EXPECT_EQ(set(true, true), R"(ok {"enabled":true,"keep_display_on":true,"supported":true})");
  // A value of the wrong type is refused with an error that names the argument as the page spells
  // it.
  auto bad = page->invoke("keep_awake_set", {{"enabled", true}, {"keepDisplayOn", 5}});
  EXPECT_EQ(test::answer_text(bad), "err \"invalid args `keepDisplayOn` for command `keep_awake_set`: invalid type: integer `5`, expected a boolean\"");
}

TEST(KeepAwakeWithoutBus, ReportsUnsupportedWhereNoXServerEither) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/norlet-test-bus", 1);
  // An X server's screen saver extension would still serve the request.
  ::unsetenv("DISPLAY");
  // Uses the real D-Bus implementation and calls apply_keep_awake directly, without an app or
  // page. The environment is changed first, so the object is built with no reachable bus and no X
  // display.
  platform::linux_desktop::DbusPowerRequests power("Norlet");
  KeepAwake state;
  // Both flags start as on, so the enabled false checked below can only come from
  // apply_keep_awake, while the display choice must survive the failure.
  state.enabled = state.keep_display_on = true;
  shell::apply_keep_awake(state, power, true, true);
  EXPECT_FALSE(state.power_request);
  EXPECT_EQ(shell::keep_awake_status(state), Json::parse(R"({"enabled":false,"keep_display_on":true,"supported":false})"));
}

// Runs the autostart commands against the real XDG implementation, with HOME pointing to an empty
// folder so that the tester's own start-up entries are not touched.
struct AutostartCommands : testing::Test {
  fs::path home;
  std::unique_ptr<test::RunningApp> run;
  std::shared_ptr<framework::ScriptedPage> page;
  std::shared_ptr<platform::XdgAutostart> entries;

  void SetUp() override {
    test::use_private_runtime_dir();
    // TMPDIR must be set here, since a path cannot be built from a null pointer. The process id
    // keeps parallel test runs apart, and the removal below clears what an earlier test in this
    // process left.
    home = fs::path(std::getenv("TMPDIR")) / ("home-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    // Built after the environment is changed: XDG_CONFIG_HOME would take precedence over
    // HOME/.config, where entry_text() looks for the file.
    entries = std::make_shared<platform::XdgAutostart>();
    platform::services().autostart = entries;
    run = test::shell_app();
    page = run->open_page("settings");
  }
  std::string call(const std::string& cmd, const Json& args = Json::object()) {
    auto f = page->invoke(cmd, args);
    return test::answer_text(f);
  }
  // Reads the entry from disk instead of asking the service. A missing file gives an empty string,
  // so the searches for Exec and TryExec then fail.
  std::string entry_text() const {
    std::ifstream in(home / ".config" / "autostart" / "Norlet.desktop");
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(AutostartCommands, EnableDisableAndTheFirstRun) {
  EXPECT_EQ(call("get_autostart_enabled"), "ok false");  // a fresh home: never enabled

  EXPECT_EQ(call("set_autostart_enabled", {{"enabled", true}}), "ok null");
  // Enabling twice is accepted, unlike disabling twice further down.
  EXPECT_EQ(call("set_autostart_enabled", {{"enabled", true}}), "ok null");
  EXPECT_EQ(call("get_autostart_enabled"), "ok true");
  char self[4096] = {};
  // readlink adds no terminating zero. The zero-filled buffer and the byte held back from its size
  // provide one.
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  EXPECT_NE(entry_text().find("Exec=\"" + std::string(self) + "\"\n"), std::string::npos) << entry_text();
  // The file quotes the program path, while read_run gives it without quotes and with one trailing
  // space.
  EXPECT_EQ(entries->read_run("Norlet"), std::string(self) + " ");
  EXPECT_NE(entry_text().find("TryExec=" + std::string(self) + "\n"), std::string::npos) << entry_text();

  // The user switches it off in the desktop's start-up list: the entry stays.
  ASSERT_TRUE(entries->write_approved("Norlet", {0x03, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  // The entry is still there, as the next check shows, so this false comes from the approval
  // record alone.
  EXPECT_EQ(call("get_autostart_enabled"), "ok false");
  EXPECT_TRUE(entries->read_run("Norlet"));
  // Enabling from the page overrides the switch-off made in the desktop's list.
  EXPECT_EQ(call("set_autostart_enabled", {{"enabled", true}}), "ok null");
  EXPECT_EQ(call("get_autostart_enabled"), "ok true");

  EXPECT_EQ(call("set_autostart_enabled", {{"enabled", false}}), "ok null");
  EXPECT_EQ(call("get_autostart_enabled"), "ok false");
  // With the entry already gone, disabling again is an error, not a silent success.
  EXPECT_EQ(call("set_autostart_enabled", {{"enabled", false}}), R"(err "autostart entry not found: Norlet")");
  EXPECT_EQ(call("set_autostart_enabled"),
            "err \"invalid args `enabled` for command `set_autostart_enabled`: command set_autostart_enabled missing "
            "required key enabled\"");
}

// Linux appends " (deleted)" to the /proc/self/exe target once the running file is unlinked. Only
// that ending is cut off: "/usr/bin/norlet (deleted)" becomes "/usr/bin/norlet", while "/opt/a
// (deleted)/norlet" keeps the words inside its folder name.
TEST(AutostartProgram, NamesTheProgramAtItsPath) {
  struct Case {
    const char* running;
    const char* entry;
  };
  const Case cases[] = {
      {"/usr/bin/norlet", "/usr/bin/norlet"},
      // The package was upgraded while the program ran: the new one is at the path.
      {"/usr/bin/norlet (deleted)", "/usr/bin/norlet"},
      {"/home/u/norlet/build/norlet", "/home/u/norlet/build/norlet"},
      {"/home/u/my clone/build/norlet (deleted)", "/home/u/my clone/build/norlet"},
      {"/opt/a (deleted)/norlet", "/opt/a (deleted)/norlet"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::autostart_program(c.running), c.entry) << c.running;
}

}  // namespace
}  // namespace norlet
