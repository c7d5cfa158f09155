#pragma once
// What the shell services keep per application: their background threads,
// the followed child windows, the tray's texts, icon and click counter. One
// application runs per process, so this is the program's process-wide state;
// tests get a fresh one with each application.
#include <atomic>
#include <chrono>
#include <limits>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.h"
#include "framework/desktop_services.h"

namespace norlet::shell {

// Threads the shell services start. They sleep on the desktop clock and end
// early when the application goes away, which then joins them, so no thread
// outlives the application it holds.
class ShellThreads {
 public:
  explicit ShellThreads(platform::Desktop& desktop) : desktop_(desktop) {}
  ~ShellThreads() { stop(); }

  void start(std::function<void()> body);
  // Sleeps on the clock; false when the application is going away.
  bool sleep(std::uint64_t ms);
  bool stopping() const;
  void stop();
  // Threads blocked in sleep() now, so a test can wait for a loop to park.
  int sleepers() const;
  bool wait_for_sleepers(int count, std::chrono::milliseconds timeout) const;
  // Threads started and not yet ended: an ended loop cannot come back to sleep.
  int running() const;

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  platform::Desktop& desktop_;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool stopping_ = false;
  int sleepers_ = 0;
  std::vector<Running> threads_;
};

enum class Underlay { NotMeasured, Off, On };

struct ChildMemory {
  std::uint64_t generation = 0;
  Underlay last = Underlay::NotMeasured;
};

struct TrayMenuLabels {
  std::string screenshot = "截图  Ctrl+Shift+S";
  std::string quit = "退出";
};

struct ShellState {
  explicit ShellState(platform::Desktop& desktop) : threads(desktop) {}

  ShellThreads threads;

  // Child windows followed for what lies beneath them, and each label's generation.
  std::mutex followed_mutex;
  std::map<std::string, platform::Hwnd> followed;
  std::mutex memory_mutex;
  std::map<std::string, ChildMemory> memory;

  // Tray.
  std::mutex labels_mutex;
  TrayMenuLabels labels;
  std::mutex tray_mutex;
  std::shared_ptr<framework::TrayIcon> tray_icon;
  std::atomic<std::uint64_t> click_seq{0};
  // Monotonic clock time of the last double click; set back wall clocks do not move it.
  std::atomic<std::int64_t> last_double_click_ms{std::numeric_limits<std::int64_t>::min() / 2};

  // The day widget's overlays and their outside-click watcher.
  std::atomic<bool> notify_center_watch_active{false};
};

ShellState& shell_state(framework::App& app);
// Ends the shell's threads; the application calls it on its way out.
void stop_shell_threads(framework::App& app);

}  // namespace norlet::shell
