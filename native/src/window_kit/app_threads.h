#pragma once
// The application's background threads. One application runs per process, so
// this is the program's process-wide thread set; tests get a fresh one with
// each application.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/app.h"
#include "framework/desktop_services.h"

namespace norlet::window_kit {

// Threads the window and popup code start. They sleep on the desktop clock and
// end early when the application goes away, which then joins them, so no
// thread outlives the application it holds.
class AppThreads {
 public:
  explicit AppThreads(platform::Desktop& desktop) : desktop_(desktop) {}
  ~AppThreads() { stop(); }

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
  // Apart from cv_, so a thread going to sleep wakes no other sleeper.
  mutable std::condition_variable parked_;
  bool stopping_ = false;
  int sleepers_ = 0;
  std::vector<Running> threads_;
};

AppThreads& app_threads(framework::App& app);
// Ends the application's threads; the application calls it on its way out.
void stop_app_threads(framework::App& app);

// Runs `fn` on a short-lived thread once `ms` have passed on the desktop
// clock since this call; nothing when the application goes away first.
void run_after(framework::App& app, std::uint64_t ms, std::function<void()> fn);

}  // namespace norlet::window_kit
