/*
 * Hands a single permit to one command at a time, keeping the held flag set while it passes
 * between waiters.
 */
#include "window_kit/popup_gate.h"

namespace norlet::window_kit {

PopupGate::Permit PopupGate::try_acquire() {
  std::lock_guard lock(mutex_);
  // An empty Permit tests false and releases nothing when destroyed.
  if (held_) return Permit();
  held_ = true;
  return Permit(this);
}

std::size_t PopupGate::waiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

bool PopupGate::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void PopupGate::enqueue(std::function<void()> grant) {
  {
    std::lock_guard lock(mutex_);
    if (held_) {
      waiters_.push_back(std::move(grant));
      return;
    }
    held_ = true;
  }
  // Called after the lock is dropped, since a grant that came back into the gate would deadlock on
  // the non-recursive mutex.
  grant();
}

void PopupGate::release() {
  std::function<void()> next;
  {
    std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
      held_ = false;
      return;
    }
    // The permit passes straight to the next waiter; it is never free between.
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  next();
}

}  // namespace norlet::window_kit
