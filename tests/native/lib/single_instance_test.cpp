/*
 * Runs the probe program as real processes and checks that a second launch passes its arguments
 * and working folder to the first and then ends. Each copy writes to a pipe that the test reads
 * with a deadline, and its exit code is collected separately. The first copy must have reported
 * that it is listening before the second starts, or the second could take the first one's place.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_app.h"

// Handed to each child, so it sees the XDG_RUNTIME_DIR the test has set.
extern char** environ;

namespace {

// `pid` stays -1 when nothing was started. `out` is the read end of the child's output, for the
// caller to close.
struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child spawn(std::vector<std::string> args, const char* cwd) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  if (cwd) posix_spawn_file_actions_addchdir_np(&fa, cwd);
  std::vector<char*> argv;
  // `args` is a copy owned by this function, so the pointers are writable and stay valid through
  // the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Child c;
  if (posix_spawn(&c.pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  c.out = fds[0];
  return c;
}

// Reads until `needle` shows up or the deadline passes.
std::string read_until(int fd, const std::string& needle, std::chrono::milliseconds limit) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + limit;
  while (got.find(needle) == std::string::npos) {
    // Worked out afresh each round, so output trickling in cannot stretch the limit. Stopping at
    // zero also matters because poll waits forever on a negative timeout.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[512];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

int wait_code(pid_t pid, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    // A death by signal gives 128 plus its number, so 9 becomes 137. A process that outlives the
    // limit is killed, reaped and reported as -1.
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// A first launch listens; a second one hands its arguments over and ends with 0.
void expect_hand_over() {
  Child first = spawn({NORLET_INSTANCE_PROBE}, nullptr);
  ASSERT_GT(first.pid, 0);
  ASSERT_NE(read_until(first.out, "listening\n", std::chrono::seconds(5)).find("listening"), std::string::npos);

  // The space inside `note 1` shows that arguments stay whole, and `/` that the folder is the
  // second copy's own.
  Child second = spawn({NORLET_INSTANCE_PROBE, "--open", "note 1"}, "/");
  ASSERT_GT(second.pid, 0);
  EXPECT_EQ(wait_code(second.pid, std::chrono::seconds(5)), 0);
  EXPECT_EQ(read_until(second.out, "listening", std::chrono::milliseconds(100)), "");  // never got going

  std::string handed = read_until(first.out, "\n", std::chrono::seconds(5));
  EXPECT_EQ(handed, "second launch: args=--open,note 1 cwd=/\n");
  EXPECT_EQ(wait_code(first.pid, std::chrono::seconds(5)), 0);
  ::close(first.out);
  ::close(second.out);
}

TEST(SingleInstance, SecondLaunchHandsOverAndEndsWithZero) {
  norlet::test::use_private_runtime_dir();
  expect_hand_over();
}

// A runtime folder whose socket path passes the socket-address limit.
TEST(SingleInstance, HandsOverUnderARuntimeFolderPastTheAddressLimit) {
  norlet::test::use_private_runtime_dir();
  // Copied, since the setenv below may invalidate the pointer.
  std::string before = std::getenv("XDG_RUNTIME_DIR");
  auto deep = std::filesystem::path(before) / std::string(60, 'r') / std::string(60, 'u');
  std::filesystem::create_directories(deep);
  // The two folders add 122 characters with their separators and the socket name 41 more, 163 in
  // all, against 108 bytes on Linux.
  ASSERT_GT((deep / "test.norlet.instance-probe.instance.sock").string().size(), sizeof(sockaddr_un{}.sun_path));
  ::setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  expect_hand_over();
  ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
}

}  // namespace
