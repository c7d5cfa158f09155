#pragma once
// Switching the whole program between signed out (the login window only) and
// signed in (the day widget, the tray with its screenshot item).
#include <string_view>

#include "framework/app.h"

namespace norlet::session {

bool is_desk_card_label(std::string_view label);
// The windows the worker's scan closes at logout (desk cards excluded).
bool closed_by_logout_scan(std::string_view label);

void on_login_success(framework::App& app);
void on_logout(framework::App& app);
// Main thread: the login window, the desk cards and both widgets.
void logout_close_desktop_windows(framework::App& app);

}  // namespace norlet::session
