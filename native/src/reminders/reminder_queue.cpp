/*
 * Keeps the deque of waiting popup items and the index of the one on screen in step. Enqueueing,
 * taking and paging each leave the index below the size, or at 0 when the queue is empty, and the
 * read functions check that bound before they index. Nothing here locks or touches a window.
 */
#include "reminders/reminder_queue.h"

#include <algorithm>

namespace norlet {

bool reminder_queue_enqueue(ReminderPopupQueue& queue, ReminderQueueEntry entry) {
  if (reminder_queue_contains(queue, entry.key)) return false;
  queue.entries.push_front(std::move(entry));
  queue.current = 0;
  return true;
}

std::optional<QueuedItem> reminder_queue_current(const ReminderPopupQueue& queue) {
  if (queue.current >= queue.entries.size()) return std::nullopt;
  return QueuedItem{queue.entries[queue.current], queue.current + 1, queue.entries.size()};
}

bool reminder_queue_is_current(const ReminderPopupQueue& queue, const std::string& key) {
  return queue.current < queue.entries.size() && queue.entries[queue.current].key == key;
}

bool reminder_queue_contains(const ReminderPopupQueue& queue, const std::string& key) {
  return std::any_of(queue.entries.begin(), queue.entries.end(), [&](const auto& e) { return e.key == key; });
}

// Removes by key and repairs the index. With [a,b,c,d] and c shown (index 2), taking a moves the
// index to 1, still c; taking c leaves it at 2, now d; taking d changes nothing.
Removal reminder_queue_take(ReminderPopupQueue& queue, const std::string& key) {
  auto it = std::find_if(queue.entries.begin(), queue.entries.end(), [&](const auto& e) { return e.key == key; });
  if (it == queue.entries.end()) return {};
  std::size_t j = static_cast<std::size_t>(it - queue.entries.begin());
  std::size_t c = queue.current;
  queue.entries.erase(it);
  std::size_t n = queue.entries.size();
  if (n == 0) {
    queue.current = 0;
  } else if (j < c) {
    queue.current = c - 1;  // the same item stays on screen, one place nearer the front
  } else if (c >= n) {
    queue.current = 0;  // the last item was shown: the newest comes next
  }
  // Compares with the index from before the repair, since queue.current may already point at
  // another item.
  return {true, j == c};
}

void reminder_queue_navigate(ReminderPopupQueue& queue, std::int32_t direction) {
  std::size_t n = queue.entries.size();
  if (n == 0 || direction == 0) return;
  if (direction < 0) {
    // Index 0 is replaced by n before the subtraction, as an unsigned 0 - 1 would wrap to a huge
    // value: with 3 items, 0 goes to 2.
    queue.current = (queue.current != 0 ? queue.current : n) - 1;
  } else {
    queue.current = (queue.current + 1) % n;
  }
}

}  // namespace norlet
