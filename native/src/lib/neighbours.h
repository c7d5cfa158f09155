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
};

Neighbours& neighbours();

}  // namespace norlet
