// Overdue notices: items of the reminder queue with the key "overdue:{todoId}".
#include "core/try.h"
#include "window_kit/arg_reader.h"
#include "window_kit/gated_command.h"
#include "window_kit/popup_geometry.h"
#include "reminders/popup_state.h"
#include "reminders/queue_show.h"
#include "reminders/reminder_commands.h"
#include "reminders/reminder_window.h"
#include "core/diagnostics.h"

namespace norlet::reminders {
using window_kit::ArgReader;
using window_kit::GatedWork;
using window_kit::bottom_right;
using window_kit::gated_body;
using window_kit::kRevealWidth;
using window_kit::popup_monitor;
using window_kit::set_logical_position;
using window_kit::set_logical_size;
namespace {
using framework::App;
using framework::Call;

// The overdue card always has its folded height, whatever the page asks.
inline constexpr double kOverdueHeight = 200;

// Arguments and queue are resolved before the gate is asked for, so a bad call is rejected at
// once; the returned work builds the item and queues it under the gate.
std::expected<GatedWork, std::string> show_overdue(App& app, const Call& call) {
  ArgReader a(call);
  auto todo_id = a.required<std::string>("todoId");
  auto title = a.required<std::string>("title");
  auto start_time = a.required<std::string>("startTime");
  auto pending = a.required<std::string>("pendingId");
  auto is_assignment = a.optional_or<bool>("isAssignment", false);
  auto assigner = a.optional_or<std::string>("assignerDisplay", "");
  auto linked_note = a.optional_or<std::string>("linkedNoteId", "");
  NORLET_TRY(a);
  auto queue = state_arg<ReminderPopupQueue>(app, call, "queue");
  NORLET_TRY(queue);

  return [=, &app, queue = *queue]() -> CommandResult {
    auto session = session_values(app);
    stderr_line("[show_overdue_popup] todo_id=" + todo_id + ", title=" + title + ", pending_id=" + pending);
    // The key depends on the to-do id alone. close_overdue and, without a queueKey, resize_overdue
    // build the same key, so the three must change together.
    const std::string key = "overdue:" + todo_id;
    // Carries the session's token and server as they are when the work runs, not when the call
    // came in. body and reminderId are sent as empty strings rather than left out.
    Json payload = {
        {"queueKey", key},        {"kind", "overdue"},          {"title", title},
        {"time", start_time},     {"body", ""},                 {"todoId", todo_id},
        {"reminderId", ""},       {"pendingId", pending},       {"isAssignment", is_assignment},
        {"assignerDisplay", assigner}, {"linkedNoteId", linked_note}, {"token", session.token},
        {"serverUrl", session.server},
    };
    return enqueue_and_show(app, *queue, {key, std::move(payload)}, WhenQueued::FocusIfShown);
  };
}

// Takes no gate, just the queue's lock, which is released before the window calls. height is read
// as a required argument, but its value is dropped in favour of kOverdueHeight. A missing queue,
// another current item or a closed window ends the call quietly with success.
CommandResult resize_overdue(App& app, const Call& call) {
  ArgReader a(call);
  auto todo_id = a.required<std::string>("todoId");
  (void)a.required<double>("height");
  auto queue_key = a.optional_or<std::string>("queueKey", "");
  if (a.failed()) return fail(a.error());
  const std::string key = queue_key.empty() ? "overdue:" + todo_id : queue_key;
  auto queue = app.try_state<ReminderPopupQueue>();
  if (!queue) return ok();
  {
    std::lock_guard lock(queue->mutex);
    // The items share one popup window, so a late request from an item that is no longer current
    // must not resize the card now shown.
    if (!reminder_queue_is_current(*queue, key)) return ok();
  }
  auto window = app.window(kQueuePopupLabel);
  if (!window || !set_logical_size(app, *window, kRevealWidth, kOverdueHeight)) return ok();
  // A new size moves the edges away from the corner, so the card is placed again at the bottom
  // right of its monitor, using the same width and height.
  if (auto m = popup_monitor(app, window->hwnd())) {
    (void)set_logical_position(app, *window, bottom_right(*m, kRevealWidth, kOverdueHeight), m->scale);
  }
  return ok();
}

std::expected<GatedWork, std::string> close_overdue(App& app, const Call& call) {
  ArgReader a(call);
  auto todo_id = a.required<std::string>("todoId");
  NORLET_TRY(a);
  auto queue = state_arg<ReminderPopupQueue>(app, call, "queue");
  NORLET_TRY(queue);
  return [&app, todo_id, queue = *queue]() -> CommandResult {
    auto removed = reminder_queue_remove(app, *queue, "overdue:" + todo_id);
    if (!removed) return fail(removed.error());
    // Nothing was removed from the queue, so the notice may have a window of its own. Having none
    // is fine; just a failed close is an error.
    if (!*removed) {
      // A per-notice window of older versions.
      if (auto legacy = app.window("overdue-" + todo_id); legacy && !legacy->close()) {
        return fail("window `overdue-" + todo_id + "` could not be closed");
      }
    }
    // Sent whether the queue or a separate window held the notice, and also when neither did, but
    // not after an error above.
    app.emit("overdue_popup_closed", Json{{"todoId", todo_id}});
    return ok();
  };
}

}  // namespace

std::vector<CommandEntry> overdue_commands() {
  return {
      {"show_overdue_popup", CommandMode::Task, gated_body(show_overdue)},
      {"resize_overdue_popup", CommandMode::Task, sync_body(resize_overdue)},
      {"close_overdue_popup", CommandMode::Task, gated_body(close_overdue)},
  };
}

}  // namespace norlet::reminders
