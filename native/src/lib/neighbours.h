#pragma once
// What the core and the shell services call in subsystems that are built in
// their own modules. Each owner fills its slot when it is linked in; an empty
// slot says so on stderr and reports the work as not done.
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "framework/app.h"

namespace norlet {

// Process-wide flags the desktop widgets own; everyone else only reads them.
struct WidgetFlags {
  std::atomic<bool> day_elevated{false};
  std::atomic<bool> month_elevated{false};
  std::atomic<bool> day_user_hidden{false};
  std::atomic<bool> month_user_hidden{false};
  std::atomic<bool> month_embedded{false};
  std::atomic<platform::Hwnd> embedded_month{0};
};

struct Neighbours {
  // Account session.
  std::function<void(framework::App&)> show_login_window;

  // Desktop widgets.
  std::function<void()> widget_hook_thread;
  std::function<std::expected<void, std::string>(framework::App&)> open_desktop_day;
  std::function<void(framework::App&, framework::Window&)> restore_desktop_day;
  std::function<std::expected<void, std::string>(framework::App&)> open_desktop_month;
  std::function<std::expected<void, std::string>(framework::App&, framework::Window&)> show_desktop_month_window;
  std::function<std::expected<void, std::string>(framework::App&)> hide_desktop_month;
  std::function<void(framework::App&, const std::string& view)> elevate_widget;
  std::function<void(framework::App&, const std::string& view)> demote_widget;
  std::function<void(framework::App&)> toggle_day_from_shortcut;
  std::function<bool(framework::App&, framework::Window* day, framework::Window* month)> application_in_front;
  std::function<std::pair<bool, platform::Hwnd>(framework::App&)> foreground_is_tray_overflow;
  std::function<void(framework::App&, framework::Window&, const std::string& label)> enforce_borderless_widget_chrome;
  std::function<void(framework::App&, framework::Window&, const std::string& label)> force_transparent_compose;
  std::function<platform::Hwnd(framework::App&)> find_desktop_list_view;
  WidgetFlags widgets;

  // Reminders and to-do popups.
  std::function<void(framework::App&, platform::Hwnd day_widget)> watch_notify_center_outside_click;

  // AI assistant window.
  std::function<void(framework::App&, bool over_app)> open_chat_window;
  std::atomic<bool> chat_opened_over_app{false};

  // Screen capture.
  std::function<std::expected<void, std::string>(framework::App&)> start_native_screenshot;

  // What the session's login and logout reach in the widgets, the screenshot
  // tool and the shell.
  std::function<std::expected<void, std::string>(framework::App&)> start_native_screenshot_service;
  std::function<void()> prewarm_screen_capture;
  std::function<void(framework::App&)> cancel_native_screenshot;
  // Day elevated, month follows day, day input active, day user-hidden: all false.
  std::function<void()> clear_day_widget_flags;
  std::function<void(framework::App&)> sync_child_window_app_state;
  std::function<void(framework::App&)> announce_desktop_month_closed;
  std::function<void(framework::App&, bool logged_in)> refresh_tray_menu;
  std::function<void(framework::App&, const std::string& section, const std::string& theme)> show_settings_window;
};

inline Neighbours& neighbours() {
  static Neighbours n;
  return n;
}

}  // namespace norlet
