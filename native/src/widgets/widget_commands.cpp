/*
 * Collects the page commands of the desktop widgets into one table and implements three of them:
 * open, close and toggle the day view. Closing means hiding the window off screen, not destroying
 * it, so a later toggle can restore the same window. The toggle here looks at fewer signs than the
 * keyboard action: it does not ask whether the widget is covered, elevated or sunk.
 */
#include "widgets/widget_commands.h"

#include "widgets/day_commands.h"
#include "widgets/day_lifecycle.h"
#include "widgets/display_modes.h"
#include "widgets/pin_card_window.h"
#include "widgets/today_focus_window.h"

namespace norlet::widgets {
namespace {

// Carries the error text of a failed step into the command's answer; success has no value to
// report.
CommandResult done_or_fail(std::expected<void, std::string> done) {
  if (!done) return fail(done.error());
  return ok();
}

CommandResult open_desktop_day_view(framework::App& app, const framework::Call&) {
  return done_or_fail(open_desktop_day(app));
}

CommandResult close_desktop_day_view(framework::App& app, const framework::Call&) {
  hide_desktop_day_offscreen(app);
  return ok();
}

// First match wins: absent, minimized, hidden by the user, else shown.
CommandResult toggle_desktop_day_view(framework::App& app, const framework::Call&) {
  auto day = app.window(kDayLabel);
  if (!day) return done_or_fail(open_desktop_day(app));
  // Either source is enough to call the window minimized. This case returns before the user-hidden
  // flag is read, and it announces the widget as visible because restoring through the desktop
  // call alone does not emit the event.
  if (day->is_minimized() || app.desktop().is_iconic(day->hwnd())) {
    app.desktop().show_window(day->hwnd(), platform::kSwRestore);
    app.emit(kDayVisibilityEvent, Json(true));
    return ok();
  }
  // The flag, not the window's visibility, tells whether the user put the widget away.
  if (widget_runtime(app).day_user_hidden.load()) {
    restore_desktop_day(app, *day);
    return ok();
  }
  hide_desktop_day_offscreen(app);
  return ok();
}

}  // namespace

std::vector<CommandEntry> widget_commands() {
  std::vector<CommandEntry> all = {
      {"get_widget_promote_state", CommandMode::InPlace, sync_body(get_widget_promote_state)},
      {"get_desktop_widget_display_mode", CommandMode::InPlace, sync_body(get_desktop_widget_display_mode)},
      {"set_desktop_widget_display_mode", CommandMode::InPlace, sync_body(set_desktop_widget_display_mode)},
      {"open_desktop_day_view", CommandMode::Task, sync_body(open_desktop_day_view)},
      {"close_desktop_day_view", CommandMode::Task, sync_body(close_desktop_day_view)},
      {"toggle_desktop_day_view", CommandMode::Task, sync_body(toggle_desktop_day_view)},
      {"activate_desktop_day_for_input", CommandMode::Task, sync_body(activate_desktop_day_for_input)},
      {"deactivate_desktop_day", CommandMode::Task, sync_body(deactivate_desktop_day)},
      {"get_desktop_day_position", CommandMode::Task, sync_body(get_desktop_day_position)},
      {"set_desktop_day_position", CommandMode::Task, sync_body(set_desktop_day_position)},
      {"set_desktop_day_size", CommandMode::Task, sync_body(set_desktop_day_size)},
      {"set_desktop_day_expanded", CommandMode::Task, sync_body(set_desktop_day_expanded)},
      {"set_native_file_dialog_active", CommandMode::Task, sync_body(set_native_file_dialog_active)},
  };
  // The returned vector lives until the loop ends, so its entries can be moved out instead of
  // copied.
  for (auto& e : today_focus_commands()) all.push_back(std::move(e));
  for (auto& e : pin_card_commands()) all.push_back(std::move(e));
  return all;
}

}  // namespace norlet::widgets
