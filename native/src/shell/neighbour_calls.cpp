/*
 * Forwards each call to the function held in the matching slot of neighbours(). The slot is tested
 * on each call, so one that is filled later takes effect at the next call. With an empty slot,
 * missing() logs a line and the function then returns an error, false or zero, as its return type
 * allows; a void function just returns. widget_flags and chat_opened_over_app have no slot: they
 * read shared state kept in neighbours() itself.
 */
#include "shell/neighbour_calls.h"

#include <atomic>

#include "shell/stderr_line.h"

namespace norlet::shell::nb {
namespace {

// Logs the text and also returns it without the tag, so a caller can put the same words into its
// error: "open_desktop_day" gives "open_desktop_day is not built yet".
std::string missing(const std::string& tag, const std::string& what) {
  std::string text = what + " is not built yet";
  stderr_line("[" + tag + "] " + text);
  return text;
}

}  // namespace

void show_login_window(framework::App& app) {
  if (auto& f = neighbours().show_login_window) return f(app);
  missing("login", "the login window");
}

std::expected<void, std::string> open_desktop_day(framework::App& app) {
  if (auto& f = neighbours().open_desktop_day) return f(app);
  return std::unexpected(missing("desktop-day", "open_desktop_day"));
}

// Nothing is returned, so a caller cannot tell an empty slot from a finished call; just the log
// line shows it.
void restore_desktop_day(framework::App& app, framework::Window& day) {
  if (auto& f = neighbours().restore_desktop_day) return f(app, day);
  missing("desktop-day", "restore_desktop_day");
}

std::expected<void, std::string> open_desktop_month(framework::App& app) {
  if (auto& f = neighbours().open_desktop_month) return f(app);
  return std::unexpected(missing("desktop-month", "open_desktop_month"));
}

std::expected<void, std::string> show_desktop_month_window(framework::App& app, framework::Window& month) {
  if (auto& f = neighbours().show_desktop_month_window) return f(app, month);
  return std::unexpected(missing("desktop-month", "show_desktop_month_window"));
}

std::expected<void, std::string> hide_desktop_month(framework::App& app) {
  if (auto& f = neighbours().hide_desktop_month) return f(app);
  return std::unexpected(missing("desktop-month", "hide_desktop_month"));
}

// The view name doubles as the log tag, so the line tells which widget was asked for.
void elevate_widget(framework::App& app, const std::string& view) {
  if (auto& f = neighbours().elevate_widget) return f(app, view);
  missing(view, "elevate_widget");
}

void demote_widget(framework::App& app, const std::string& view) {
  if (auto& f = neighbours().demote_widget) return f(app, view);
  missing(view, "demote_widget");
}

void toggle_day_from_shortcut(framework::App& app) {
  if (auto& f = neighbours().toggle_day_from_shortcut) return f(app);
  missing("desktop-day", "toggle_day_from_shortcut");
}

bool application_in_front(framework::App& app, framework::Window* day, framework::Window* month) {
  if (auto& f = neighbours().application_in_front) return f(app, day, month);
  missing("desktop-widgets", "application_in_front");
  return false;
}

std::pair<bool, platform::Hwnd> foreground_is_tray_overflow(framework::App& app) {
  if (auto& f = neighbours().foreground_is_tray_overflow) return f(app);
  missing("desktop-widgets", "foreground_is_tray_overflow");
  return {false, 0};
}

void enforce_borderless_widget_chrome(framework::App& app, framework::Window& window, const std::string& label) {
  if (auto& f = neighbours().enforce_borderless_widget_chrome) return f(app, window, label);
  missing(label, "enforce_borderless_widget_chrome");
}

void force_transparent_compose(framework::App& app, framework::Window& window, const std::string& label) {
  if (auto& f = neighbours().force_transparent_compose) return f(app, window, label);
  missing(label, "force_transparent_compose");
}

platform::Hwnd find_desktop_list_view(framework::App& app) {
  if (auto& f = neighbours().find_desktop_list_view) return f(app);
  // exchange gives back the old value, so when several threads arrive together one of them sees
  // false and logs; later calls return 0 silently.
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) missing("desktop-widgets", "find_desktop_list_view");
  return 0;
}

// Hands out the shared flags by reference, so what one holder changes the others see.
WidgetFlags& widget_flags() { return neighbours().widgets; }

// True means the slot was filled and its function has returned, false that it was empty. Whatever
// the function itself gives back is dropped.
bool watch_notify_center_outside_click(framework::App& app, platform::Hwnd day_widget) {
  if (auto& f = neighbours().watch_notify_center_outside_click) {
    f(app, day_widget);
    return true;
  }
  missing("notify-center", "watch_notify_center_outside_click");
  return false;
}

void open_chat_window(framework::App& app, bool over_app) {
  if (auto& f = neighbours().open_chat_window) return f(app, over_app);
  missing("chat", "open_chat_window");
}

bool chat_opened_over_app() { return neighbours().chat_opened_over_app.load(); }

std::expected<void, std::string> start_native_screenshot(framework::App& app) {
  if (auto& f = neighbours().start_native_screenshot) return f(app);
  return std::unexpected(missing("screenshot", "start_native_screenshot"));
}

}  // namespace norlet::shell::nb
