#pragma once
// One source of time for timers and polling loops. The real clock follows the
// system; the virtual clock moves only when a test advances it, and sleepers
// wake when it passes their deadline.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace norlet::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic milliseconds.
  virtual std::uint64_t now_ms() const = 0;
  // Milliseconds since the Unix epoch.
  virtual std::int64_t unix_ms() const = 0;
  // Nanoseconds since the Unix epoch, for ids that must differ within one
  // millisecond; a clock that only counts milliseconds gives those.
  virtual std::int64_t unix_ns() const { return unix_ms() * 1'000'000; }
  virtual void sleep_for(std::uint64_t ms) = 0;
  // Waits on `cv` (locked by `lock`) until `deadline_ms` in this clock's time
  // or a notify; used by message loops that wait for their next timer.
  virtual void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint64_t deadline_ms) = 0;
  // The same wait for a polling loop's sleep (watchdogs, followers, watchers):
  // a test's clock counts these sleepers with those of sleep_for, so that an
  // advance stops at their deadlines and waits for them to sleep again.
  virtual void sleep_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint64_t deadline_ms) {
    wait_until(cv, lock, deadline_ms);
  }
  // Called after the time moved (virtual clock only), so waiters re-check.
  // Held weakly: a listener that is gone is dropped.
  virtual void on_advance(std::weak_ptr<std::function<void()>> fn) { (void)fn; }
};

class RealClock : public Clock {
 public:
  std::uint64_t now_ms() const override;
  std::int64_t unix_ms() const override;
  std::int64_t unix_ns() const override;
  void sleep_for(std::uint64_t ms) override;
  void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint64_t deadline_ms) override;
};

class VirtualClock : public Clock {
 public:
  explicit VirtualClock(std::int64_t unix_start_ms = 1767225600000);  // 2026-01-01 UTC
  std::uint64_t now_ms() const override;
  std::int64_t unix_ms() const override;
  void sleep_for(std::uint64_t ms) override;
  void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint64_t deadline_ms) override;
  void on_advance(std::weak_ptr<std::function<void()>> fn) override;

  void advance(std::uint64_t ms);
  // Number of threads blocked in sleep_for, so a test can wait for a loop to park.
  int sleepers() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t now_ = 0;
  std::int64_t unix_start_;
  int sleepers_ = 0;
  std::vector<std::weak_ptr<std::function<void()>>> listeners_;
};

std::shared_ptr<Clock> real_clock();

// The thin thread body around a polling step: sleep a period on the clock,
// run one tick, until the tick answers false. Tests call the tick directly or
// drive this loop with a virtual clock.
void run_polling_loop(Clock& clock, std::uint64_t period_ms, const std::function<bool()>& tick);

}  // namespace norlet::platform
