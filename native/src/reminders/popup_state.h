#pragma once
#include <deque>
#include <mutex>
#include <semaphore>

#include "framework/json.h"

namespace norlet {

// Serialises popup creation: one permit, taken without blocking the caller's
// thread forever (try_acquire_for) or awaited on a worker.
class PopupGate {
 public:
  void acquire() { permit_.acquire(); }
  bool try_acquire() { return permit_.try_acquire(); }
  void release() { permit_.release(); }

 private:
  std::binary_semaphore permit_{1};
};

struct ReminderQueueEntry {
  Json data;
};

struct ReminderPopupQueue {
  std::mutex mutex;
  std::deque<ReminderQueueEntry> entries;
  std::size_t current = 0;
};

}  // namespace norlet
