/*
 * A task queue under one mutex: post adds from any thread, and run or drain takes tasks out one at
 * a time and calls them with the mutex released, so a task may itself post or quit.
 */
#include "framework/main_loop.h"

namespace norlet::framework {

bool QueueLoop::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    queue_.push_back(std::move(fn));
  }
  cv_.notify_one();
  return true;
}

int QueueLoop::run(std::function<void()> on_ready) {
  main_id_ = std::this_thread::get_id();
  if (on_ready) on_ready();
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return !queue_.empty() || quit_code_; });
      // Quit waits for an empty queue, so tasks posted before then still run. Closing under the
      // same lock means a later post gets false.
      if (queue_.empty() && quit_code_) {
        closed_ = true;
        return *quit_code_;
      }
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
  }
}

void QueueLoop::quit(int code) {
  {
    std::lock_guard lock(mutex_);
    // The first quit code wins.
    if (!quit_code_) quit_code_ = code;
  }
  cv_.notify_all();
}

void QueueLoop::drain() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
  }
}

}  // namespace norlet::framework
