/*
 * Implements the real clock on the system's clocks and a virtual clock that moves only through
 * advance(). Threads in the virtual sleep_for wait on the clock's own condition variable, while
 * other waiters are reached through the listeners.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace norlet::platform {

std::uint64_t RealClock::now_ms() const {
  using namespace std::chrono;
  // The steady clock does not jump when the system time is changed, so differences between two
  // readings are reliable.
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
std::int64_t RealClock::unix_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
std::int64_t RealClock::unix_ns() const {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}
void RealClock::sleep_for(std::uint64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void RealClock::wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint64_t deadline_ms) {
  auto now = now_ms();
  // A deadline that has passed returns at once; without this the unsigned subtraction below would
  // wrap to a huge wait.
  if (deadline_ms <= now) return;
  cv.wait_for(lock, std::chrono::milliseconds(deadline_ms - now));
}

VirtualClock::VirtualClock(std::int64_t unix_start_ms) : unix_start_(unix_start_ms) {}

std::uint64_t VirtualClock::now_ms() const {
  std::lock_guard lock(mutex_);
  return now_;
}
std::int64_t VirtualClock::unix_ms() const {
  std::lock_guard lock(mutex_);
  return unix_start_ + static_cast<std::int64_t>(now_);
}
void VirtualClock::sleep_for(std::uint64_t ms) {
  std::unique_lock lock(mutex_);
  // At time 100 a sleep of 50 ends once the time reaches 150, also when one advance jumps far past
  // it.
  auto deadline = now_ + ms;
  ++sleepers_;
  cv_.notify_all();
  cv_.wait(lock, [&] { return now_ >= deadline; });
  --sleepers_;
}
void VirtualClock::wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint64_t) {
  // Only an advance (which notifies through on_advance) or a post can change
  // anything, so a plain wait is enough.
  cv.wait(lock);
}
void VirtualClock::on_advance(std::weak_ptr<std::function<void()>> fn) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(fn));
}
void VirtualClock::advance(std::uint64_t ms) {
  std::vector<std::shared_ptr<std::function<void()>>> listeners;
  {
    std::lock_guard lock(mutex_);
    now_ += ms;
    std::erase_if(listeners_, [](auto& w) { return w.expired(); });
    // Holding shared pointers keeps the listeners alive for the calls below, which run without the
    // mutex so that a listener can read this clock without deadlock.
    for (auto& w : listeners_)
      if (auto fn = w.lock()) listeners.push_back(std::move(fn));
  }
  cv_.notify_all();
  for (auto& fn : listeners) (*fn)();
}
int VirtualClock::sleepers() const {
  std::lock_guard lock(mutex_);
  return sleepers_;
}

// Sleeps before the first tick, so a tick never runs immediately.
void run_polling_loop(Clock& clock, std::uint64_t period_ms, const std::function<bool()>& tick) {
  do {
    clock.sleep_for(period_ms);
  } while (tick());
}

std::shared_ptr<Clock> real_clock() {
  static auto clock = std::make_shared<RealClock>();
  return clock;
}

}  // namespace norlet::platform
