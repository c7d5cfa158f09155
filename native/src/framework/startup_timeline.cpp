/*
 * Measures how long after process start a startup stage is reached and hands it to a sink as a
 * line of text. note_startup_stage formats the line under the timeline's mutex, then queues it or
 * passes it on; set_startup_sink installs the sink and drains the queue. Both call the sink after
 * releasing the lock, so a sink may itself note a stage without deadlock.
 */
#include "framework/startup_timeline.h"

#include <ctime>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace norlet::framework {
namespace {

long long boot_ms_now() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// The start time in /proc is in clock ticks on the boot-time clock.
long long exec_boot_ms() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may itself contain spaces and ')', so the fields are counted from the last
  // ')'.
  auto close = stat.rfind(')');
  if (close == std::string::npos) return boot_ms_now();
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // Field 22 of the whole line is the 20th after the command name.
  for (int i = 0; i < 20 && fields >> field; ++i) {
  }
  long ticks = sysconf(_SC_CLK_TCK);
  try {
    // At 100 ticks per second, a start of 12345 ticks gives 123450 ms.
    return ticks > 0 ? std::stoll(field) * 1000 / ticks : boot_ms_now();
  } catch (const std::exception&) {
    return boot_ms_now();
  }
}

struct Timeline {
  std::mutex mutex;
  std::function<void(std::string_view)> sink;
  std::vector<std::string> waiting;
  std::set<std::string, std::less<>> noted;
  bool closed = false;
};

Timeline& timeline() {
  static Timeline t;
  return t;
}

}  // namespace

long long ms_since_exec() {
  static const long long exec = exec_boot_ms();
  long long ms = boot_ms_now() - exec;
  return ms < 0 ? 0 : ms;
}

std::string startup_line(long long ms, std::string_view stage) {
  return "[startup] " + std::to_string(ms) + " ms after exec: " + std::string(stage);
}

void note_startup_stage(std::string_view stage) {
  auto& t = timeline();
  std::function<void(std::string_view)> sink;
  std::string line;
  {
    std::lock_guard lock(t.mutex);
    if (t.closed || t.noted.count(stage)) return;
    t.noted.emplace(stage);
    // The closing stage still sends its own line; later ones return at the check above.
    t.closed = stage == kFirstLoadStage;
    line = startup_line(ms_since_exec(), stage);
    if (!t.sink) {
      t.waiting.push_back(std::move(line));
      return;
    }
    sink = t.sink;
  }
  sink(line);
}

void set_startup_sink(std::function<void(std::string_view line)> sink) {
  auto& t = timeline();
  std::vector<std::string> waiting;
  {
    std::lock_guard lock(t.mutex);
    t.sink = sink;
    waiting.swap(t.waiting);
  }
  if (sink) {
    for (auto& line : waiting) sink(line);
  }
}

}  // namespace norlet::framework
