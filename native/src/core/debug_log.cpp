#include "core/debug_log.h"

#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>

#include "platform/folders.h"

namespace norlet {
namespace {

struct Stamps {
  std::mutex mutex;
  std::shared_ptr<platform::Clock> clock = platform::real_clock();
  std::optional<std::uint64_t> start_ms;  // the first entry's time
};

Stamps& stamps() {
  static Stamps s;
  return s;
}

// Milliseconds since the first entry; the first one under racing callers wins.
std::uint64_t elapsed_ms() {
  auto& s = stamps();
  std::lock_guard lock(s.mutex);
  auto now = s.clock->now_ms();
  if (!s.start_ms) s.start_ms = now;
  return now < *s.start_ms ? 0 : now - *s.start_ms;
}

}  // namespace

void set_debug_log_clock(std::shared_ptr<platform::Clock> clock) {
  auto& s = stamps();
  std::lock_guard lock(s.mutex);
  s.clock = clock ? std::move(clock) : platform::real_clock();
  s.start_ms.reset();
}

std::filesystem::path debug_log_path() {
  auto dir = platform::private_temp_dir();
  return dir ? *dir / kDebugLogName : std::filesystem::path();
}

void debug_log(std::string_view message) {
  auto ms = elapsed_ms();
  auto path = debug_log_path();
  if (path.empty()) return;
  // No symlink following: even in our own folder the log must not be redirected.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string line = "[+" + std::to_string(ms) + "ms] ";
  line.append(message);
  line.push_back('\n');
  // One write per entry keeps lines of concurrent writers whole.
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace norlet
