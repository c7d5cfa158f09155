/*
 * Gets a development server running on this machine when a local service address gives no healthy
 * answer. ensure_local_server checks the address and its health, then lets one caller at a time
 * run start_service, while callers arriving meanwhile go straight to polling. start_service finds
 * the server folder, runs the database preparation to its end, and launches the service as a
 * detached process only if that succeeded. The callers share the atomic local_server_starting,
 * which stays set until the caller that set it has finished polling. Failures come back as texts
 * in std::expected.
 */
#include "session/dev_server_launcher.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <span>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/try.h"
#include "text/ascii_utf8.h"
#include "text/utf8.h"
#include "text/white_space.h"

extern char** environ;

namespace norlet::session {
namespace fs = std::filesystem;

namespace {

std::atomic<bool> local_server_starting{false};

constexpr const char* kPrepArgs[] = {"-m", "app.bootstrap_database", "--release", "local-dev"};
constexpr const char* kServiceArgs[] = {
    "-m", "uvicorn", "app.main:app", "--host", "127.0.0.1", "--port", "8000", "--log-level", "warning",
    "--no-access-log", "--ws-ping-interval", "60", "--ws-ping-timeout", "60", "--proxy-headers",
    "--forwarded-allow-ips=*"};

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string lossy(std::string_view bytes) { return text::repair_utf8(bytes, text::Utf8Policy::ReplaceMaximalSubpart); }

// Counts code points rather than bytes, so the cut can't split a character: a limit of 2 on "本地x"
// keeps two characters, six bytes.
std::string first_chars(std::string_view s, std::size_t limit) {
  std::size_t count = 0, i = 0;
  while (i < s.size() && count < limit) {
    text::next_scalar(s, i);
    ++count;
  }
  return std::string(s.substr(0, i));
}

std::vector<std::string> command_line(const fs::path& python, std::span<const char* const> args) {
  std::vector<std::string> out{python.string()};
  for (const char* a : args) out.emplace_back(a);
  return out;
}

// The pointers lead into the strings of `args`, so that vector must outlive the result and stay
// unchanged. exec finds the end of the list by the closing null.
std::vector<char*> c_argv(std::vector<std::string>& args) {
  std::vector<char*> out;
  for (auto& a : args) out.push_back(a.data());
  out.push_back(nullptr);
  return out;
}

struct Finished {
  int code = 0;
  std::string out, err;
};

// Runs the preparation with empty input and both outputs captured.
std::expected<Finished, std::string> run_and_capture(const fs::path& folder, std::vector<std::string> args) {
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return std::unexpected(std::string(std::strerror(e)));
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // dup2 leaves 1 and 2 without the close-on-exec flag, so they survive into the program while the
  // pipes' own descriptors vanish at exec.
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
  auto argv = c_argv(args);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  // After the spawn the parent gives up its own write ends; with one still open, the reads below
  // would never see end of file.
  posix_spawn_file_actions_destroy(&fa);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return std::unexpected(std::string(std::strerror(rc)));
  }
  Finished done;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&done.out, &done.err};
  int open_count = 2;
  char buf[4096];
  // Both pipes are drained together: reading one to its end first could hang once the program
  // fills the other and blocks.
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      // A closed writer can show up as POLLHUP without POLLIN; the read then returns 0 and the
      // pipe is retired.
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[k]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[k].fd);
        // poll ignores entries with a negative descriptor, so the other pipe can go on alone.
        fds[k].fd = -1;
        --open_count;
      }
    }
  }
  for (auto& f : fds) if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
  }
  // A program ended by a signal has no exit status; it becomes -1, which start_service reports as
  // a failure.
  done.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return done;
}

// The service runs on by itself: a grandchild in its own session, so it is
// neither our child to reap nor stopped with our terminal. The exec error, if
// any, comes back through a close-on-exec pipe.
std::expected<void, std::string> start_detached(const fs::path& folder, std::vector<std::string> args) {
  // The strings and the pointer list are built before the fork, because allocating in the forked
  // child of a multi-threaded program can deadlock.
  auto argv = c_argv(args);
  std::string dir = folder.string();
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  pid_t middle = ::fork();
  if (middle < 0) {
    int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::unexpected(std::string(std::strerror(e)));
  }
  if (middle == 0) {
    // Only async-signal-safe calls from here to exec.
    ::close(report[0]);
    ::setsid();
    // The first child leads the new session and exits at once. The worker is not a session leader,
    // so opening a terminal can't give it a controlling one.
    pid_t worker = ::fork();
    if (worker != 0) ::_exit(worker < 0 ? 1 : 0);
    int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      ::dup2(null_fd, 0);
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
      if (null_fd > 2) ::close(null_fd);
    }
    int err = 0;
    if (::chdir(dir.c_str()) == 0) ::execve(argv[0], argv.data(), environ);
    // Reached only when chdir or execve failed, since a successful execve does not return.
    err = errno;
    (void)!::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
  int err = 0;
  ssize_t n;
  // Blocks until the worker's fate is known: a successful exec closes the last write end and
  // yields 0 bytes, a failed one delivers its errno, for example 2 (ENOENT) for a missing
  // interpreter.
  do { n = ::read(report[0], &err, sizeof err); } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof err)) return std::unexpected(std::string(std::strerror(err)));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::unexpected(std::string("fork failed"));
  return {};
}

std::optional<fs::path> self_folder() {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe.parent_path();
}

// Returning 0 for a non-empty body makes curl stop with CURLE_WRITE_ERROR, which
// local_server_healthy therefore accepts beside CURLE_OK.
size_t discard_body(char*, size_t, size_t, void*) { return 0; }

// Clears the shared flag on every return from ensure_local_server, but only for the call that set
// it; a call that merely polls must not release another's start.
struct StartingFlag {
  bool held = false;
  ~StartingFlag() { if (held) local_server_starting.store(false); }
};

std::expected<void, std::string> start_service(const LauncherEnv& env) {
  auto server = find_server_folder(env.roots);
  if (!server) return std::unexpected(std::string("未找到本地 server/start.bat"));
  auto python = server_interpreter(*server);
  std::error_code ec;
  if (!fs::exists(python, ec)) return std::unexpected("未找到本地服务虚拟环境: " + python.string());
  auto prep = run_and_capture(*server, command_line(python, kPrepArgs));
  if (!prep) return std::unexpected("执行本地数据库升级失败: " + prep.error());
  if (prep->code != 0) {
    // Standard error supplies the detail, and standard output steps in when it is blank.
    std::string detail(text::trim_ascii(lossy(prep->err)));
    if (detail.empty()) detail = std::string(text::trim_ascii(lossy(prep->out)));
    detail = first_chars(detail, kPrepDetailLimit);
    std::string message = "本地数据库升级失败(exit=" + std::to_string(prep->code) + ")";
    if (!detail.empty()) message += ": " + detail;
    return std::unexpected(message);
  }
  auto started = start_detached(*server, command_line(python, kServiceArgs));
  if (!started) return std::unexpected("启动本地服务失败: " + started.error());
  return {};
}

}  // namespace

bool is_local_server_address(std::string_view server_url) {
  auto s = text::ascii_lower(text::trim_ascii(server_url));
  return s == "http://127.0.0.1" || s == "http://localhost" || starts_with(s, "http://127.0.0.1:") ||
         starts_with(s, "http://localhost:");
}

std::string health_url(std::string_view server_url) {
  auto s = text::trim_ascii(server_url);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s) + "/health";
}

bool local_server_healthy(std::string_view server_url) {
  static const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!curl_ready) return false;
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  auto url = health_url(server_url);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kHealthTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  // The status is all that counts; the body is left unread.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard_body);
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return (rc == CURLE_OK || rc == CURLE_WRITE_ERROR) && status >= 200 && status <= 299;
}

LauncherEnv default_launcher_env() {
  LauncherEnv env;
  if (auto exe = self_folder()) env.roots.push_back(*exe);
  std::error_code ec;
  auto cwd = fs::current_path(ec);
  if (!ec) env.roots.push_back(cwd);
  env.clock = platform::real_clock();
  return env;
}

std::optional<fs::path> find_server_folder(const std::vector<fs::path>& roots) {
  for (const auto& root : roots) {
    std::error_code ec;
    fs::path dir = fs::absolute(root, ec);
    if (ec) continue;
    // Climbs towards the file system root: for /a/b it tries /a/b/server/start.bat,
    // /a/server/start.bat and /server/start.bat. The root is its own parent, which ends the climb.
    for (;;) {
      if (fs::exists(dir / "server" / "start.bat", ec)) return dir / "server";
      auto parent = dir.parent_path();
      if (parent == dir || parent.empty()) break;
      dir = parent;
    }
  }
  return std::nullopt;
}

fs::path server_interpreter(const fs::path& server_folder) { return server_folder / "venv" / "bin" / "python"; }

std::expected<bool, std::string> ensure_local_server(std::string_view server_url, const LauncherEnv& env) {
  if (!is_local_server_address(server_url)) return false;
  if (env.healthy(server_url)) return true;
  StartingFlag flag;
  bool expected = false;
  flag.held = local_server_starting.compare_exchange_strong(expected, true);
  if (flag.held) {
    NORLET_TRY(start_service(env));
  }
  // Callers that lost the race for the flag arrive here without starting anything. The sleeps add
  // up to 40 × 500 ms = 20 s, and each default health check can add up to 1.2 s.
  for (int i = 0; i < kLocalServerPolls; ++i) {
    env.clock->sleep_for(kLocalServerPollMs);
    if (env.healthy(server_url)) return true;
  }
  return std::unexpected(std::string("本地服务已尝试启动,但健康检查仍未通过"));
}

}  // namespace norlet::session
