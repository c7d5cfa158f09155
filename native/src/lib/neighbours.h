#pragma once
// What the core calls in subsystems that are built in their own modules. Each
// owner fills its slot when it is linked in; an empty slot says so on stderr
// and reports the work as not done.
#include <functional>
#include <memory>
#include <string>

#include "framework/app.h"

namespace norlet {

struct Neighbours {
  std::function<void(framework::App&)> show_login_window;
  std::function<std::expected<void, std::string>(framework::App&)> open_desktop_day;
  std::function<void(framework::App&, framework::Window&)> restore_desktop_day;
  std::function<std::expected<void, std::string>(framework::App&, framework::Window&)> show_desktop_month_window;

  // What the session's login and logout reach in the widgets, the screenshot
  // tool and the tray.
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

Neighbours& neighbours();

}  // namespace norlet
