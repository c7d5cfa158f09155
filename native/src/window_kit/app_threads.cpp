/*
 * Runs background work on threads that can be woken early and joined at shutdown. Bodies wait
 * through sleep(), which ends when the desktop clock reaches the deadline or stop() sets the flag;
 * one mutex guards the flag, the sleeper count and the thread list. After stop() no new body
 * starts, and run_after builds its delayed calls on the same parts.
 */
#include "window_kit/app_threads.h"

namespace norlet::window_kit {

void AppThreads::start(std::function<void()> body) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  // Ended threads are joined here so the list does not grow with each start. Holding the lock is
  // harmless, as a thread sets `done` as its last step, and a body that calls start() is not yet
  // done and so cannot join itself.
  std::erase_if(threads_, [](Running& r) {
    if (!r.done->load()) return false;
    r.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  threads_.push_back({std::thread([body = std::move(body), done] {
                        body();
                        done->store(true);
                      }),
                      done});
}

bool AppThreads::sleep(std::uint64_t ms) {
  auto clock = desktop_.clock_ptr();
  const auto deadline = clock->now_ms() + ms;
  // Taking the mutex before notifying keeps a clock advance from slipping between a sleeper's
  // check of the time and its wait, where the wake-up would be lost.
  auto wake = std::make_shared<std::function<void()>>([this] {
    std::lock_guard lock(mutex_);
    cv_.notify_all();
  });
  clock->on_advance(wake);
  std::unique_lock lock(mutex_);
  ++sleepers_;
  parked_.notify_all();
  while (!stopping_ && clock->now_ms() < deadline) clock->sleep_until(cv_, lock, deadline);
  --sleepers_;
  return !stopping_;
}

bool AppThreads::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void AppThreads::stop() {
  std::vector<Running> running;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // The list is taken out under the lock but joined outside it, because sleeping threads need
    // the mutex to wake and leave.
    running.swap(threads_);
    cv_.notify_all();
  }
  for (auto& r : running) {
    // A thread cannot join itself, so if one of these threads triggers the stop it is detached
    // instead.
    if (r.thread.get_id() == std::this_thread::get_id()) {
      r.thread.detach();
    } else {
      r.thread.join();
    }
  }
}

int AppThreads::sleepers() const {
  std::lock_guard lock(mutex_);
  return sleepers_;
}

bool AppThreads::wait_for_sleepers(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return parked_.wait_for(lock, timeout, [&] { return sleepers_ >= count; });
}

int AppThreads::running() const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& r : threads_) n += r.done->load() ? 0 : 1;
  return n;
}

AppThreads& app_threads(framework::App& app) {
  return app.states().get_or_make<AppThreads>([&] { return std::make_shared<AppThreads>(app.desktop()); });
}

void stop_app_threads(framework::App& app) {
  // Only looks the set up, so stopping an application that never used one does not create it.
  if (auto s = app.try_state<AppThreads>()) s->stop();
}

void run_after(framework::App& app, std::uint64_t ms, std::function<void()> fn) {
  auto& threads = app_threads(app);
  // The deadline counts from the call, not from when the thread gets to run.
  const std::uint64_t deadline = app.desktop().clock().now_ms() + ms;
  threads.start([&app, &threads, deadline, fn = std::move(fn)] {
    std::uint64_t now = app.desktop().clock().now_ms();
    // Called at 1000 with 500 ms, a thread that first runs at 1020 sleeps 480. The stop flag is
    // tested again below because no sleep happens when the deadline has already passed.
    if (now < deadline && !threads.sleep(deadline - now)) return;
    if (!threads.stopping()) fn();
  });
}

}  // namespace norlet::window_kit
