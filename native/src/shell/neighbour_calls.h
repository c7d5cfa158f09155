#pragma once
// Calls into the desktop widgets, the session, the reminders, the assistant
// and the screen capture, through their slots. A slot that is still empty
// writes one "[tag] ... not built yet" line and reports the work as not done.
#include <expected>
#include <string>
#include <utility>

#include "framework/app.h"
#include "lib/neighbours.h"

namespace norlet::shell::nb {

// Session.
void show_login_window(framework::App& app);

// Desktop widgets.
std::expected<void, std::string> open_desktop_day(framework::App& app);
void restore_desktop_day(framework::App& app, framework::Window& day);
std::expected<void, std::string> open_desktop_month(framework::App& app);
std::expected<void, std::string> show_desktop_month_window(framework::App& app, framework::Window& month);
std::expected<void, std::string> hide_desktop_month(framework::App& app);
void elevate_widget(framework::App& app, const std::string& view);
void demote_widget(framework::App& app, const std::string& view);
void toggle_day_from_shortcut(framework::App& app);
bool application_in_front(framework::App& app, framework::Window* day, framework::Window* month);
std::pair<bool, platform::Hwnd> foreground_is_tray_overflow(framework::App& app);
void enforce_borderless_widget_chrome(framework::App& app, framework::Window& window, const std::string& label);
void force_transparent_compose(framework::App& app, framework::Window& window, const std::string& label);
// Polled often: says once that it is missing.
platform::Hwnd find_desktop_list_view(framework::App& app);
WidgetFlags& widget_flags();

// Reminders.
bool watch_notify_center_outside_click(framework::App& app, platform::Hwnd day_widget);

// Assistant.
void open_chat_window(framework::App& app, bool over_app);
bool chat_opened_over_app();

// Screen capture.
std::expected<void, std::string> start_native_screenshot(framework::App& app);

}  // namespace norlet::shell::nb
