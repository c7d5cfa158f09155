// Team-task notices: items of the reminder queue keyed "task:{mode}:{todoId}",
// and the size-and-place commands of a per-notice window named by its label.
#include <algorithm>
#include <array>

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
using window_kit::popup_monitor;
using window_kit::set_logical_position;
using window_kit::set_logical_size;
namespace {
using framework::App;
using framework::Call;

// The order in which a close visits a to-do's notices.
inline constexpr std::array<const char*, 10> kTaskModes = {
    "assigned", "accepted", "rejected", "completed", "urged",
    "modified", "cancelled", "invite", "join_request", "assignee_overdue",
};
// Stands in when the caller sends no mode, so the key and the label below always have a mode part.
inline constexpr const char* kDefaultMode = "assigned";
inline constexpr const char* kTaskLabelPrefix = "task-";
inline constexpr double kTaskMinWidth = 360, kTaskMaxWidth = 420;
inline constexpr double kTaskMinHeight = 200, kTaskMaxHeight = 500;

// Queues a team-task notice in the same queue as the reminders. A new mode must also be added to
// kTaskModes, because close_task finds notices only through that list.
std::expected<GatedWork, std::string> show_task(App& app, const Call& call) {
  ArgReader a(call);
  auto todo_id = a.required<std::string>("todoId");
  auto title = a.required<std::string>("title");
  auto from = a.required<std::string>("fromUserDisplay");
  auto text = [&](const char* key) { return a.optional_or<std::string>(key, ""); };
  auto description = text("description");
  auto start_time = text("startTime");
  auto mode = a.optional_or<std::string>("mode", kDefaultMode);
  auto reason = text("reason");
  auto result_note = text("resultNote");
  auto team_id = text("teamId");
  auto event_time = text("eventTime");
  auto title_changed = a.optional_or<bool>("titleChanged", false);
  auto start_changed = a.optional_or<bool>("startChanged", false);
  NORLET_TRY(a);
  auto queue = state_arg<ReminderPopupQueue>(app, call, "queue");
  NORLET_TRY(queue);

  return [=, &app, queue = *queue]() -> CommandResult {
    // Token, server and theme come from the session as it is when the work runs; unlike
    // show_reminder, no theme argument is read.
    auto session = session_values(app);
    // The mode is part of the key, so one to-do can have several notices queued at once. Mode
    // "urged" and to-do "17" give the key "task:urged:17" and the label "task-urged-17";
    // close_task rebuilds both forms, so they must change together.
    const std::string key = "task:" + mode + ":" + todo_id;
    const std::string label = kTaskLabelPrefix + mode + "-" + todo_id;
    stderr_line("[show_task_popup] mode=" + mode + ", todo_id=" + todo_id + ", title=" + title + ", who=" + from);
    Json payload = {
        {"queueKey", key},         {"kind", "task"},           {"todoId", todo_id},
        {"title", title},          {"fromUserDisplay", from},  {"body", description},
        {"startTime", start_time}, {"mode", mode},             {"taskMode", mode},
        {"reason", reason},        {"resultNote", result_note}, {"titleChanged", title_changed},
        {"startChanged", start_changed}, {"teamId", team_id},  {"eventTime", event_time},
        {"label", label},          {"token", session.token},   {"serverUrl", session.server},
        {"theme", session.theme},
    };
    // The payload already holds its own copy of the key as queueKey, by which the reveal and
    // advance commands name the item.
    return enqueue_and_show(app, *queue, {key, std::move(payload)}, WhenQueued::Ignore);
  };
}

// Withdraws a to-do's notices in every mode, since the caller names only the to-do. Modes that are
// not queued are passed over, as their removal reports false without an error.
std::expected<GatedWork, std::string> close_task(App& app, const Call& call) {
  ArgReader a(call);
  auto todo_id = a.required<std::string>("todoId");
  NORLET_TRY(a);
  auto queue = state_arg<ReminderPopupQueue>(app, call, "queue");
  NORLET_TRY(queue);
  return [&app, todo_id, queue = *queue]() -> CommandResult {
    for (const char* mode : kTaskModes) {
      // Each removal updates the window by itself. If the "assigned" notice is on screen with the
      // "urged" one next behind it, the urged card is handed to the window first and then removed
      // in its turn. A window failure ends the loop, leaving the later modes unvisited.
      auto removed = reminder_queue_remove(app, *queue, std::string("task:") + mode + ":" + todo_id);
      if (!removed) return fail(removed.error());
      // A notice may also have a window of its own under the label form; it is closed whether or
      // not the queue held the key, and the result is not checked.
      if (auto legacy = app.window(std::string(kTaskLabelPrefix) + mode + "-" + todo_id)) (void)legacy->close();
    }
    return ok();
  };
}

// Only the per-notice windows: any other label would let a page move and
// show windows that are not its own.
std::shared_ptr<framework::Window> task_window(App& app, const std::string& label) {
  // "task-urged-17" passes, while the shared "reminder-queue-popup" gives null. Both callers treat
  // null as nothing to do and answer ok, so the page cannot tell a refused label from a closed
  // window.
  if (!label.starts_with(kTaskLabelPrefix)) return nullptr;
  return app.window(label);
}

// Brings a per-notice window into view. No queue check is needed here, because the label picks the
// window and the window belongs to one notice.
CommandResult reveal_task(App& app, const Call& call) {
  ArgReader a(call);
  auto label = a.required<std::string>("label");
  auto height = a.required<double>("height");
  auto width = a.optional_or<double>("width", kTaskMaxWidth);
  if (a.failed()) return fail(a.error());
  auto window = task_window(app, label);
  if (!window) return ok();
  // Sizes asked for by the page are held within the bounds: 300 by 900 becomes 360 by 500. The
  // clamped values serve both the size and the corner, so the two agree.
  double w = std::clamp(width, kTaskMinWidth, kTaskMaxWidth);
  double h = std::clamp(height, kTaskMinHeight, kTaskMaxHeight);
  (void)set_logical_size(app, *window, w, h);
  // With no monitor the window keeps its place and is still shown and focused below.
  if (auto m = popup_monitor(app, window->hwnd())) {
    (void)set_logical_position(app, *window, bottom_right(*m, w, h), m->scale);
  }
  (void)window->show();
  (void)window->set_focus();
  return ok();
}

// Fits the window to its page again, without showing or focusing it; the width is set to 420 here,
// not taken from the call.
CommandResult resize_task(App& app, const Call& call) {
  ArgReader a(call);
  auto label = a.required<std::string>("label");
  auto height = a.required<double>("height");
  if (a.failed()) return fail(a.error());
  auto window = task_window(app, label);
  if (!window) return ok();
  // The monitor is looked up before anything changes, so without one the window keeps both its
  // size and its place.
  auto m = popup_monitor(app, window->hwnd());
  if (!m) return ok();
  // Small heights are raised to the minimum: 150 becomes 200.
  double h = std::max(height, kTaskMinHeight);
  (void)set_logical_size(app, *window, kTaskMaxWidth, h);
  (void)set_logical_position(app, *window, bottom_right(*m, kTaskMaxWidth, h), m->scale);
  return ok();
}

}  // namespace

// The first two change the queue and so run as gated work; the other two only size, place or show
// a window that exists and run as plain synchronous bodies.
std::vector<CommandEntry> task_commands() {
  return {
      {"show_task_popup", CommandMode::Task, gated_body(show_task)},
      {"close_task_popup", CommandMode::Task, gated_body(close_task)},
      {"reveal_task_popup", CommandMode::Task, sync_body(reveal_task)},
      {"resize_task_popup", CommandMode::Task, sync_body(resize_task)},
  };
}

}  // namespace norlet::reminders
