#pragma once
// The shared steps of the show commands: the session values an item carries
// and queueing an item with what that does to the window.
#include <string>

#include "framework/app.h"
#include "framework/command_error.h"
#include "reminders/reminder_queue.h"

namespace norlet::reminders {

struct SessionValues {
  std::string token;
  std::string server;
  std::string theme;  // as stored
};
SessionValues session_values(framework::App& app);

enum class WhenQueued {
  FocusIfShown,  // reminders and overdue notices: focus it, or rebuild a closed window
  Ignore,        // task notices: nothing at all
};

// Queues the entry; a new item is shown at once at position 1.
CommandResult enqueue_and_show(framework::App& app, ReminderPopupQueue& queue, ReminderQueueEntry entry,
                               WhenQueued when_queued);

}  // namespace norlet::reminders
