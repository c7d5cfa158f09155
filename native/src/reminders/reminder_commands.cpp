// The reminder commands: queue and withdraw reminders, page through the
// queue and take out the item the user answered.
#include "reminders/reminder_commands.h"

#include "core/try.h"
#include "window_kit/arg_reader.h"
#include "window_kit/gated_command.h"
#include "reminders/popup_state.h"
#include "reminders/queue_show.h"
#include "reminders/reminder_window.h"
#include "core/diagnostics.h"
#include "window_kit/window_helpers.h"

namespace norlet::reminders {
using window_kit::ArgReader;
using window_kit::GatedWork;
using window_kit::gated_body;
namespace {
using framework::App;
using framework::Call;

// Queue keys with this prefix hold a to-do id after it; advance tests for the prefix and strips
// it.
inline constexpr const char* kOverduePrefix = "overdue:";

std::shared_ptr<ReminderPopupQueue> queue_of(App& app) { return app.state<ReminderPopupQueue>(); }

// Arguments are read at once and the work is handed back as a closure, so a missing or badly typed
// argument is refused before the queue or the window is touched. The single NORLET_TRY after the
// reads covers them all; a new argument must be read above it.
std::expected<GatedWork, std::string> show_reminder(App& app, const Call& call) {
  ArgReader a(call);
  auto title = a.required<std::string>("title");
  auto time = a.required<std::string>("time");
  auto todo_id = a.required<std::string>("todoId");
  auto reminder_id = a.required<std::string>("reminderId");
  auto text = [&](const char* key) { return a.optional_or<std::string>(key, ""); };
  auto event_time = text("eventTime");
  auto team_event = text("teamEvent");
  auto description = text("description");
  auto assigner = text("assignerDisplay");
  auto habit_icon = text("habitIcon");
  auto habit_target = text("habitTarget");
  auto voice_note = text("voiceNoteId");
  auto linked_note = text("linkedNoteId");
  auto pending = text("pendingId");
  auto anniv_id = text("annivId");
  auto anniv_icon = text("annivIcon");
  auto anniv_color = text("annivColor");
  auto anniv_recurrence = text("annivRecurrence");
  auto anniv_next = text("annivNextDate");
  auto theme_arg = text("theme");
  auto is_assignment = a.optional_or<bool>("isAssignment", false);
  auto days_left = a.optional_or<std::int32_t>("annivDaysLeft", 0);
  NORLET_TRY(a);
  auto queue = state_arg<ReminderPopupQueue>(app, call, "queue");
  NORLET_TRY(queue);

  // The closure outlives this call, so the argument strings and the queue handle are copied into
  // it; app is the one reference it keeps.
  return [=, &app, queue = *queue]() -> CommandResult {
    // Session and theme are looked up when the work runs, not when the call arrives, so the card
    // gets the token and server in force at that moment.
    auto session = session_values(app);
    auto theme = window_kit::resolve_theme(app, theme_arg);
    stderr_line("[show_reminder_popup] title=" + title + ", todo_id=" + todo_id + ", reminder_id=" +
                       reminder_id + ", is_assignment=" + (is_assignment ? "true" : "false") + ", theme=" + theme);
    // Reminder id "42" gives "reminder:42". close_reminder and the reveal and resize commands
    // build the same string, so a change of form has to be made in all of them. The payload
    // repeats it as queueKey, the argument by which later commands name the item.
    const std::string key = "reminder:" + reminder_id;
    Json payload = {
        {"queueKey", key},          {"title", title},
        {"time", time},             {"eventTime", event_time},
        {"teamEvent", team_event},  {"body", description},
        {"todoId", todo_id},        {"reminderId", reminder_id},
        {"token", session.token},   {"serverUrl", session.server},
        {"isAssignment", is_assignment}, {"assignerDisplay", assigner},
        {"habitIcon", habit_icon},  {"habitTarget", habit_target},
        {"voiceNoteId", voice_note}, {"linkedNoteId", linked_note},
        {"pendingId", pending},     {"annivId", anniv_id},
        {"annivIcon", anniv_icon},  {"annivColor", anniv_color},
        {"annivDaysLeft", days_left}, {"annivRecurrence", anniv_recurrence},
        {"annivNextDate", anniv_next}, {"theme", theme},
    };
    return enqueue_and_show(app, *queue, {key, std::move(payload)}, WhenQueued::FocusIfShown);
  };
}

// Drops the flag that says whether an entry was found: closing a reminder that is not queued
// succeeds, and only a window failure is reported.
CommandResult removal_answer(std::expected<bool, std::string> removed) {
  if (!removed) return fail(removed.error());
  return ok();
}

std::expected<GatedWork, std::string> close_reminder(App& app, const Call& call) {
  ArgReader a(call);
  auto reminder_id = a.required<std::string>("reminderId");
  NORLET_TRY(a);
  return [&app, reminder_id]() { return removal_answer(reminder_queue_remove(app, *queue_of(app), "reminder:" + reminder_id)); };
}

// Pages the queue and then hands the item now current to the window. With a single item the index
// wraps back to itself and the same card is handed over again.
std::expected<GatedWork, std::string> navigate(App& app, const Call& call) {
  ArgReader a(call);
  auto direction = a.required<std::int32_t>("direction");
  NORLET_TRY(a);
  return [&app, direction]() -> CommandResult {
    auto queue = queue_of(app);
    std::optional<QueuedItem> current;
    {
      // Moving and reading share one lock, so the copied item is the one this step arrived at. The
      // copy lets the window work below run after the lock is released.
      std::lock_guard lock(queue->mutex);
      reminder_queue_navigate(*queue, direction);
      current = reminder_queue_current(*queue);
    }
    // An empty queue has nothing to page to, which counts as success.
    if (!current) return ok();
    if (auto shown = show_reminder_queue_popup(app, *current); !shown) return fail(shown.error());
    return ok();
  };
}

// Takes out the item the user answered by its full queue key, so it serves every kind of item, not
// only reminders. The removal itself brings up the next card or hides the window.
std::expected<GatedWork, std::string> advance(App& app, const Call& call) {
  ArgReader a(call);
  auto key = a.required<std::string>("queueKey");
  NORLET_TRY(a);
  // A key that is present but empty passes the required check above, so it is refused here, before
  // any work is queued.
  if (key.empty()) return std::unexpected("missing reminder queue key");
  return [&app, key]() -> CommandResult {
    auto removed = reminder_queue_remove(app, *queue_of(app), key);
    if (!removed) return fail(removed.error());
    if (*removed && key.starts_with(kOverduePrefix)) {
      app.emit("overdue_popup_closed", Json{{"todoId", key.substr(std::string_view(kOverduePrefix).size())}});
    }
    return ok();
  };
}

}  // namespace

// All four go through gated_body because they reach show_reminder_queue_popup or
// reminder_queue_remove, whose callers must hold the popup gate.
std::vector<CommandEntry> reminder_commands() {
  return {
      {"show_reminder_popup", CommandMode::Task, gated_body(show_reminder)},
      {"close_reminder_popup", CommandMode::Task, gated_body(close_reminder)},
      {"navigate_reminder_popup_queue", CommandMode::Task, gated_body(navigate)},
      {"advance_reminder_popup_queue", CommandMode::Task, gated_body(advance)},
  };
}

}  // namespace norlet::reminders
