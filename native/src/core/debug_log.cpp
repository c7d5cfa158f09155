#include "core/debug_log.h"

#include <chrono>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/folders.h"

namespace norlet {
namespace {
using Clock = std::chrono::steady_clock;

Clock::time_point start_instant() {
  static const Clock::time_point start = Clock::now();  // set once, even under racing first calls
  return start;
}
}  // namespace

std::filesystem::path debug_log_path() {
  auto dir = platform::private_temp_dir();
  return dir ? *dir / kDebugLogName : std::filesystem::path();
}

void debug_log(std::string_view message) {
  auto start = start_instant();
  auto now = Clock::now();
  long long ms = now < start ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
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
