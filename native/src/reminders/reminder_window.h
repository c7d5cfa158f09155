#pragma once
// The one window that shows the current queue item, and the queue removal
// that keeps it in step: show the next item, update the position display, or
// hide the window and close it once the queue has stayed empty.
#include <cstddef>
#include <expected>
#include <string>

#include "framework/app.h"
#include "reminders/reminder_queue.h"

namespace norlet::reminders {

inline constexpr const char* kQueuePopupLabel = "reminder-queue-popup";
inline constexpr const char* kQueuePopupPage = "reminder-popup.html";
inline constexpr double kParkedLogical = -9999;
inline constexpr std::uint64_t kIdleCloseMs = 500;

// The payload with queueIndex and queueTotal, when it is an object.
Json item_data(const QueuedItem& item);

// Hands the item to the window by script, or builds the window with it.
// Callers hold the popup gate.
std::expected<void, std::string> show_reminder_queue_popup(framework::App& app, const QueuedItem& item);
void update_reminder_queue_state(framework::App& app, std::size_t position, std::size_t total);

// Removes the entry with the key and brings the window up to date; true when
// an entry was removed. Callers hold the popup gate.
std::expected<bool, std::string> reminder_queue_remove(framework::App& app, ReminderPopupQueue& queue,
                                                       const std::string& key);
// 500 ms on, closes the hidden window unless an item was queued meanwhile.
void destroy_reminder_queue_popup(framework::App& app);

// Focuses the window when it is there; rebuilds it with the current item when not.
std::expected<void, std::string> focus_or_rebuild(framework::App& app, ReminderPopupQueue& queue);

}  // namespace norlet::reminders
