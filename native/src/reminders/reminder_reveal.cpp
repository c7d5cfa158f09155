// The popup page's own commands: once it has drawn a card it asks to be
// sized, placed at the bottom-right and raised. A request for an item that is
// no longer on screen is ignored, so a page busy with an old card never moves
// the window for the next one. Neither command fails towards the page.
#include <sstream>

#include "window_kit/arg_reader.h"
#include "window_kit/desk_calls.h"
#include "window_kit/gated_command.h"
#include "window_kit/popup_geometry.h"
#include "reminders/popup_state.h"
#include "reminders/reminder_commands.h"
#include "reminders/reminder_window.h"
#include "core/diagnostics.h"

namespace norlet::reminders {
using window_kit::ArgReader;
using window_kit::bottom_right;
using window_kit::current_monitor;
using window_kit::describe_monitor;
using window_kit::kRevealWidth;
using window_kit::popup_height;
using window_kit::popup_monitor;
using window_kit::primary_monitor;
using window_kit::set_logical_position;
using window_kit::set_logical_size;
namespace {
using framework::App;
using framework::Call;

// Tells whether a page's request still concerns the item on screen. Without a queue the answer is
// no, so the request is dropped like a stale one. The lock covers the comparison only and is
// released before any window work.
bool is_current_key(App& app, const std::string& key) {
  auto queue = app.try_state<ReminderPopupQueue>();
  if (!queue) return false;
  std::lock_guard lock(queue->mutex);
  return reminder_queue_is_current(*queue, key);
}

// Stream formatting keeps log values short: 1.25 prints as "1.25", where std::to_string would give
// "1.250000".
std::string number(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

std::string describe_rect(const std::optional<platform::Rect>& r) {
  if (!r) return "none";
  return "(" + std::to_string(r->left) + "," + std::to_string(r->top) + ")";
}

std::string nonempty_or(const std::optional<std::string>& v) { return v ? *v : std::string(); }

// Sizes, places, shows, focuses and raises the window, in that order, so it is already at its
// final size and corner when it is shown. build_popup leaves a new window parked far off-screen;
// this is the step that brings it into view.
CommandResult reveal(App& app, const Call& call) {
  ArgReader a(call);
  auto reminder_id = nonempty_or(a.optional<std::string>("reminderId"));
  auto todo_id = nonempty_or(a.optional<std::string>("todoId"));
  auto height = a.optional<double>("height");
  auto queue_key = nonempty_or(a.optional<std::string>("queueKey"));
  // Unreadable arguments are the one case answered with an error; every path below returns ok and
  // leaves its trouble in the log.
  if (a.failed()) return fail(a.error());

  std::string key;
  if (!queue_key.empty()) key = queue_key;
  else if (!reminder_id.empty()) key = "reminder:" + reminder_id;
  else if (!todo_id.empty()) key = "overdue:" + todo_id;
  else return ok();
  if (!is_current_key(app, key)) {
    stderr_line("[reminder-queue] 忽略过期 reveal key=" + key);
    return ok();
  }
  const std::string label = kQueuePopupLabel;
  stderr_line("[reveal_reminder_popup] called label=" + label + " key=" + key);
  auto window = app.window(label);
  if (!window) {
    stderr_line("[reveal_reminder_popup] window NOT FOUND for label=" + label);
    return ok();
  }
  // The same height goes into the size and into the corner calculation below; if they differed,
  // the window would not end at the corner.
  double h = popup_height(height, reminder_id);
  (void)set_logical_size(app, *window, kRevealWidth, h);
  stderr_line("[reveal_reminder_popup] current_monitor=" + describe_monitor(current_monitor(app, window->hwnd())) +
              " primary_monitor=" + describe_monitor(primary_monitor(app)));
  // Without a monitor there is no corner to compute, so the position stays as it is, and the
  // window is still shown and raised.
  if (auto m = popup_monitor(app, window->hwnd())) {
    auto at = bottom_right(*m, kRevealWidth, h);
    stderr_line("[reveal_reminder_popup] monitor scale=" + number(m->scale) + " size=(" +
                std::to_string(m->rect.width()) + "," + std::to_string(m->rect.height()) + ") pos=(" +
                std::to_string(m->rect.left) + "," + std::to_string(m->rect.top) + ") -> set_position=(" +
                number(at.x) + "," + number(at.y) + ")");
    (void)set_logical_position(app, *window, at, m->scale);
  } else {
    stderr_line("[reveal_reminder_popup] NO MONITOR — position not changed (stuck offscreen)");
  }
  bool shown = window->show();
  (void)window->set_focus();
  stderr_line(std::string("[reveal_reminder_popup] show=") + (shown ? "ok" : "failed") +
              " is_visible=" + (window->is_visible() ? "true" : "false") +
              " outer_position=" + describe_rect(window->outer_rect()));
  (void)window->set_always_on_top(true);
  // Asks for the topmost place again, directly through the desktop. The four zeros are ignored
  // because of the no-size and no-move flags, and the no-activate flag leaves the focus as set
  // above.
  app.desktop().set_window_pos(window->hwnd(), platform::kHwndTopmost, 0, 0, 0, 0,
                               platform::kSwpNoSize | platform::kSwpNoMove | platform::kSwpNoActivate);
  window_kit::mark_active_popup(app, window->hwnd());
  return ok();
}

// Changes the size of a card already revealed, without showing or focusing the window. Unlike
// reveal it requires a reminder id and a height, and has no fallback to a to-do id.
CommandResult resize(App& app, const Call& call) {
  ArgReader a(call);
  auto reminder_id = a.required<std::string>("reminderId");
  auto height = a.required<double>("height");
  auto queue_key = nonempty_or(a.optional<std::string>("queueKey"));
  if (a.failed()) return fail(a.error());
  std::string key = queue_key.empty() ? "reminder:" + reminder_id : queue_key;
  if (!is_current_key(app, key)) return ok();
  auto window = app.window(kQueuePopupLabel);
  if (!window) return ok();
  double h = popup_height(height, reminder_id);
  // If the size was not taken, the position is left alone too, since the corner would be computed
  // for a height the window does not have.
  if (!set_logical_size(app, *window, kRevealWidth, h)) return ok();
  // The window is placed again because its top-left corner depends on its height: growing from 200
  // to 300 in place would push the bottom edge 100 lower.
  if (auto m = popup_monitor(app, window->hwnd())) {
    (void)set_logical_position(app, *window, bottom_right(*m, kRevealWidth, h), m->scale);
  }
  return ok();
}

}  // namespace

// Both are plain synchronous bodies outside the popup gate: they act on a window that exists and
// neither build one nor change the queue.
std::vector<CommandEntry> reveal_commands() {
  return {
      {"reveal_reminder_popup", CommandMode::Task, sync_body(reveal)},
      {"resize_reminder_popup", CommandMode::Task, sync_body(resize)},
  };
}

}  // namespace norlet::reminders
