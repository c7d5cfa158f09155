/*
 * Supplies the session values and turns queueing into a window action. enqueue_and_show settles
 * under the lock what the entry changed and copies the current item, then releases the lock before
 * touching the window. A new entry shows the current item; one already queued focuses the popup if
 * it is current and the caller asks for that.
 */
#include "reminders/queue_show.h"

#include "reminders/reminder_window.h"
#include "core/app_credentials.h"

namespace norlet::reminders {

SessionValues session_values(framework::App& app) {
  SessionValues v;
  // Without a credentials state all three values stay empty.
  if (auto creds = app.try_state<AppCredentials>()) {
    v.token = creds->token();
    v.server = creds->server();
    v.theme = creds->theme();
  }
  return v;
}

CommandResult enqueue_and_show(framework::App& app, ReminderPopupQueue& queue, ReminderQueueEntry entry,
                               WhenQueued when_queued) {
  // Copied first, because entry is moved into the queue while the key is still needed.
  const std::string key = entry.key;
  bool added = false;
  bool shown = false;
  std::optional<QueuedItem> current;
  {
    std::lock_guard lock(queue.mutex);
    if (when_queued == WhenQueued::Ignore && reminder_queue_contains(queue, key)) return ok();
    added = reminder_queue_enqueue(queue, std::move(entry));
    shown = reminder_queue_is_current(queue, key);
    current = reminder_queue_current(queue);
  }
  if (added && current) {
    if (auto done = show_reminder_queue_popup(app, *current); !done) return fail(done.error());
    return ok();
  }
  if (!added && shown && when_queued == WhenQueued::FocusIfShown) {
    if (auto done = focus_or_rebuild(app, queue); !done) return fail(done.error());
  }
  return ok();
}

}  // namespace norlet::reminders
