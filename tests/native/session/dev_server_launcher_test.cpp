/*
 * Tests how a local server is found, prepared, started and polled until it answers its health
 * check. Most launcher tests build a temporary service tree whose interpreter is a shell script;
 * files beside it choose its output and exit code, and it logs each call. Health answers come from
 * a flag and time from a virtual clock, so the polling runs without real pauses. One test instead
 * uses the real clock and a real HTTP listener. The launcher blocks while it polls, so tests that
 * reach the polling on the virtual clock run it on another thread and move the clock from their
 * own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "session/dev_server_launcher.h"
#include "eventually.h"
#include "temp_dir.h"

namespace norlet::session {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The service tree's interpreter: a shell script that records each call and
// plays the preparation and the service as the files beside it say.
constexpr const char* kFakePython = R"SH(#!/bin/sh
server="$(cd "$(dirname "$0")/../.." && pwd)"
echo "$PWD|$*" >> "$server/calls.log"
case "$2" in
  app.bootstrap_database)
    [ -f "$server/prep-out" ] && cat "$server/prep-out"
    [ -f "$server/prep-err" ] && cat "$server/prep-err" >&2
    [ -f "$server/lock-after-prep" ] && chmod -x "$0"
    exit "$(cat "$server/prep-exit" 2>/dev/null || echo 0)" ;;
  uvicorn)
    if [ -f "$server/port" ]; then
      echo $$ > "$server/service.pid"
      exec node -e "require('http').createServer((q,s)=>{s.statusCode=q.url==='/health'?200:404;s.end()}).listen($(cat "$server/port"),'127.0.0.1')"
    fi
    exit 0 ;;
esac
exit 9
)SH";

// Binding to port 0 lets the kernel choose a free port, and getsockname reads the choice back. The
// socket is closed before returning, so the port has no listener until the caller starts one.
int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // Passed in as the size of the buffer and overwritten with the size of the address.
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Fixture with a temporary tree, a virtual clock and a scripted health answer: up decides the
// answer and checks counts the questions.
struct Launcher : testing::Test {
  test::TempDir tree;
  fs::path server = tree.path() / "app" / "server";
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // Atomic, like the counter below, because the health function runs on the launcher's thread
  // while the test reads and sets them.
  std::atomic<bool> up{false};
  std::atomic<int> checks{0};

  // The empty start.bat only marks the server folder. Without the venv the launcher finds the
  // folder but no interpreter, which is a failure with its own text.
  void make_tree(bool with_venv = true) {
    tree.write("app/server/start.bat", "");
    if (with_venv) tree.write("app/server/venv/bin/python", kFakePython, true);
  }
  LauncherEnv env(fs::path root) {
    LauncherEnv e;
    e.roots = {root};
    e.clock = clock;
    // Counts before it answers and ignores the address asked for. It captures the fixture, so an
    // env must not outlive the test.
    e.healthy = [this](std::string_view) { ++checks; return up.load(); };
    return e;
  }
  // Reads as empty text while nothing has been logged yet; AlreadyHealthyRunsNothing relies on
  // that.
  std::string calls() { return tree.read("app/server/calls.log"); }
  // The service runs detached, so its line may come a moment after the answer.
  bool has_lines(std::size_t lines) {
    auto log = calls();
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')) >= lines;
  }
  // Returns the log even when the wait runs out, so the caller's own check fails with the real
  // content in its message.
  std::string calls_when(std::size_t lines) {
    test::eventually([&] { return has_lines(lines); }, 5s);
    return calls();
  }

  // Runs the command while playing the clock forward, one poll pause at a time.
  std::expected<bool, std::string> run(const std::string& url, const LauncherEnv& e) {
    // The command sleeps on the virtual clock, so it needs its own thread; called here, it would
    // wait for a clock that nobody moves.
    auto done = std::async(std::launch::async, [&] { return ensure_local_server(url, e); });
    auto ready = [&] { return done.wait_for(0ms) == std::future_status::ready; };
    // Also stops once the command has answered, so an early error does not sit out the two
    // seconds.
    auto wait = [&](auto cond) { test::eventually([&] { return cond() || ready(); }, 2s); };
    // Far more steps than the launcher polls; the limit only keeps a launcher that never ends from
    // looping here forever.
    for (int step = 0; step < 200 && !ready(); ++step) {
      wait([&] { return clock->sleepers() > 0; });
      if (ready()) break;
      // Read before the clock moves. Waiting for the count to rise ties each advance to one
      // finished poll, so the clock does not run ahead of the launcher.
      int before = checks.load();
      clock->advance(kLocalServerPollMs);
      wait([&] { return checks.load() > before; });
    }
    return done.get();
  }
};

TEST(LocalAddress, OnlyPlainHttpLoopbackWithAPortOrNothing) {
  // Blanks around the address, the letter case of scheme and host, a missing port and one closing
  // slash are accepted. Https, a path, a LAN address and a host that merely begins with
  // "localhost" are not.
  struct Case {
    const char* url;
    bool local;
  } cases[] = {
      {"http://127.0.0.1:8000", true},     {" HTTP://LocalHost:8000/ ", true}, {"http://localhost", true},
      {"http://127.0.0.1", true},          {"https://127.0.0.1:8000", false},  {"http://192.168.1.5:8000", false},
      {"http://127.0.0.1/api", false},     {"http://localhost.evil.org", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_server_address(c.url), c.local) << c.url;
  // Blanks and closing slashes go, however many, but the host keeps its letter case.
  EXPECT_EQ(health_url(" HTTP://LocalHost:8000/ "), "HTTP://LocalHost:8000/health");
  EXPECT_EQ(health_url("http://127.0.0.1:8000///"), "http://127.0.0.1:8000/health");
}

TEST_F(Launcher, NotLocalAsksNothing) {
  make_tree();
  for (const char* url : {"https://127.0.0.1:8000", "http://10.0.0.2:8000"}) {
    // A remote address gives a plain false, not an error, and its health is never asked.
    EXPECT_EQ(ensure_local_server(url, env(tree.path())), false);
  }
  EXPECT_EQ(checks.load(), 0);
}

TEST_F(Launcher, AlreadyHealthyRunsNothing) {
  make_tree();
  up = true;
  EXPECT_EQ(ensure_local_server("http://127.0.0.1:8000", env(server.parent_path())), true);
  // One check settles it; the empty log below shows that neither the preparation nor the service
  // ran.
  EXPECT_EQ(checks.load(), 1);
  EXPECT_EQ(calls(), "");
}

// Walks through the launch in the order of its steps, repairing the tree after each failure so
// that the next call gets one step further.
TEST_F(Launcher, EachFailureText) {
  // No tree at all, twice: the flag is released and the search is tried again.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ensure_local_server("http://127.0.0.1:8000", env(tree.path())).error(), "未找到本地 server/start.bat");
  }
  make_tree(false);
  // The root given is a folder inside server that does not exist. The tree is still found, since
  // the search climbs from each root through its parents.
  EXPECT_EQ(ensure_local_server("http://127.0.0.1:8000", env(server / "nested")).error(),
            "未找到本地服务虚拟环境: " + (server / "venv" / "bin" / "python").string());

  // The interpreter exists now but is not executable, so running the preparation fails before the
  // script can log a line.
  make_tree();
  ::chmod((server / "venv/bin/python").c_str(), 0644);
  EXPECT_EQ(ensure_local_server("http://127.0.0.1:8000", env(tree.path() / "app")).error(),
            "执行本地数据库升级失败: Permission denied");
  ::chmod((server / "venv/bin/python").c_str(), 0755);

  tree.write("app/server/prep-exit", "3");
  tree.write("app/server/prep-out", "  schema v7 is newer than the code\n");
  // The exit code and the preparation's stdout, with its blanks trimmed, make up the message.
  EXPECT_EQ(ensure_local_server("http://127.0.0.1:8000", env(tree.path() / "app")).error(),
            "本地数据库升级失败(exit=3): schema v7 is newer than the code");
  tree.write("app/server/prep-err", std::string(1500, 'e') + "\xFF");
  // prep-out is still there, so stderr wins over stdout. Of the 1500 letters 1200 are kept, and
  // the invalid byte at the end falls away with the rest.
  EXPECT_EQ(ensure_local_server("http://127.0.0.1:8000", env(tree.path() / "app")).error(),
            "本地数据库升级失败(exit=3): " + std::string(1200, 'e'));
  fs::remove(server / "prep-out");
  fs::remove(server / "prep-err");
  // With no output at all the message ends after the code, without a colon.
  EXPECT_EQ(ensure_local_server("http://127.0.0.1:8000", env(tree.path() / "app")).error(), "本地数据库升级失败(exit=3)");
  fs::remove(server / "prep-exit");

  // The interpreter locks itself after the preparation: the service cannot start.
  tree.write("app/server/lock-after-prep", "");
  EXPECT_EQ(ensure_local_server("http://127.0.0.1:8000", env(tree.path() / "app")).error(),
            "启动本地服务失败: Permission denied");
  fs::remove(server / "lock-after-prep");
  ::chmod((server / "venv/bin/python").c_str(), 0755);

  // Started, but it never answers: 40 polls, then the last text.
  checks = 0;
  EXPECT_EQ(run("http://127.0.0.1:9000", env(tree.path() / "app")).error(), "本地服务已尝试启动,但健康检查仍未通过");
  // One check before anything is started, then one after each poll pause.
  EXPECT_EQ(checks.load(), 1 + kLocalServerPolls);
  // The run with the interpreter not executable left no line, so it is not among the four.
  auto log = calls_when(6);  // four preparations above, then this run's preparation and service
  // The script logs its working folder before the bar, so this also checks that the command runs
  // inside the server folder.
  EXPECT_NE(log.find(server.string() + "|-m app.bootstrap_database --release local-dev\n"), std::string::npos) << log;
  EXPECT_NE(log.find(server.string() + "|-m uvicorn app.main:app --host 127.0.0.1 --port 8000 --log-level warning "
                                       "--no-access-log --ws-ping-interval 60 --ws-ping-timeout 60 --proxy-headers "
                                       "--forwarded-allow-ips=*\n"),
            std::string::npos) << log;
}

TEST_F(Launcher, ProgramFolderIsSearchedBeforeTheWorkingFolder) {
  tree.write("program/server/start.bat", "");
  tree.write("cwd/deep/server/start.bat", "");
  // Both roots lead to a tree, so only their order decides. From program/bin the search climbs to
  // program and finds server there.
  auto found = find_server_folder({tree.path() / "program" / "bin", tree.path() / "cwd" / "deep" / "x"});
  EXPECT_EQ(found, tree.path() / "program" / "server");
  auto roots = default_launcher_env().roots;
  ASSERT_FALSE(roots.empty());
  EXPECT_EQ(roots.front(), fs::read_symlink("/proc/self/exe").parent_path());
}

TEST_F(Launcher, OnlyOneCallStartsTheOthersPoll) {
  make_tree();
  auto e = env(tree.path() / "app");
  auto first = std::async(std::launch::async, [&] { return ensure_local_server("http://127.0.0.1:8000", e); });
  // A sleeper means that the first call has done its starting and is now polling; only then is the
  // second call let in.
  test::eventually([&] { return clock->sleepers() > 0; }, 5s);
  ASSERT_EQ(clock->sleepers(), 1);
  auto second = std::async(std::launch::async, [&] { return ensure_local_server("http://127.0.0.1:8000", e); });
  // Both calls must be asleep before the flag goes up, or the second could return from its first
  // check without ever meeting the start in progress. One advance then wakes both.
  test::eventually([&] { return clock->sleepers() >= 2; }, 5s);
  up = true;
  clock->advance(kLocalServerPollMs);
  EXPECT_EQ(first.get(), true);
  EXPECT_EQ(second.get(), true);
  // A third line would be a second start: give a stray service a moment to show.
  calls_when(2);
  // Here the wait is meant to fail: a third line within 100 ms would be a second start.
  EXPECT_FALSE(test::eventually([&] { return has_lines(3); }, 100ms));
  auto log = calls();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << "[" << log << "]";  // one preparation, one service
}

TEST_F(Launcher, StartsTheServiceAndSeesItHealthy) {
  make_tree();
  int port = free_port();
  // With this file the fake interpreter becomes a real listener on that port; without it the
  // service call just exits.
  tree.write("app/server/port", std::to_string(port));
  auto url = "http://127.0.0.1:" + std::to_string(port);
  EXPECT_FALSE(local_server_healthy(url));
  // No health function is set, so the launcher's default one asks the real listener.
  LauncherEnv e;
  e.roots = {tree.path() / "app"};
  e.clock = platform::real_clock();
  auto answer = ensure_local_server(url + "/", e);
  // Stopped before the assertions, since a failing ASSERT leaves the test at once and would leave
  // the process behind. The script wrote its own pid and then used exec, so the number belongs to
  // the listener.
  std::string pid = tree.read("app/server/service.pid");
  if (!pid.empty()) ::kill(std::stoi(pid), SIGTERM);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(*answer);
}

TEST(Health, UnreachableOrUnparsableIsUnhealthy) {
  // The port was free a moment ago, so the connection is refused. The other two addresses cannot
  // be parsed and must give false as well.
  EXPECT_FALSE(local_server_healthy("http://127.0.0.1:" + std::to_string(free_port())));
  EXPECT_FALSE(local_server_healthy("http://127.0.0.1:notaport"));
  EXPECT_FALSE(local_server_healthy(""));
}

}  // namespace
}  // namespace norlet::session
