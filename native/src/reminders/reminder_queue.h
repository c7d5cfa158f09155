#pragma once
// The items waiting for the one reminder popup window, newest at the front,
// with the index of the one on screen. The operations here only change the
// queue; the caller holds its lock. reminder_window.h brings the window along.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "framework/json.h"

namespace norlet {

inline constexpr double kQueueEntryWidth = 420;
inline constexpr double kQueueEntryHeight = 200;

struct ReminderQueueEntry {
  std::string key;  // "reminder:{id}", "overdue:{todoId}" or "task:{mode}:{todoId}"
  Json payload;
  double width = kQueueEntryWidth;
  double height = kQueueEntryHeight;
};

struct ReminderPopupQueue {
  std::mutex mutex;
  std::deque<ReminderQueueEntry> entries;
  std::size_t current = 0;  // below entries.size() while there are entries
};

// The item on screen, its 1-based position and the number of items.
struct QueuedItem {
  ReminderQueueEntry entry;
  std::size_t position = 0;
  std::size_t total = 0;
};

struct Removal {
  bool removed = false;
  bool was_shown = false;  // the removed item was the one on screen
};

// Puts the entry at the front and on screen, unless its key is queued.
bool reminder_queue_enqueue(ReminderPopupQueue& queue, ReminderQueueEntry entry);
std::optional<QueuedItem> reminder_queue_current(const ReminderPopupQueue& queue);
bool reminder_queue_is_current(const ReminderPopupQueue& queue, const std::string& key);
bool reminder_queue_contains(const ReminderPopupQueue& queue, const std::string& key);
Removal reminder_queue_take(ReminderPopupQueue& queue, const std::string& key);
// Negative pages towards newer items, positive towards older ones; both wrap.
void reminder_queue_navigate(ReminderPopupQueue& queue, std::int32_t direction);

}  // namespace norlet
