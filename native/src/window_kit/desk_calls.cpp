/*
 * Forwards each call to the desktop widgets or the notes through their neighbour interfaces and
 * keeps no state of its own.
 */
#include "window_kit/desk_calls.h"

#include "core/neighbours.h"

namespace norlet::window_kit {

void force_transparent_compose(framework::App& app, framework::Window& window, const std::string& label) {
  neighbours::desktop_widgets()->force_transparent_compose(app, window, label);
}

void apply_desktop_icon_style(framework::App& app, framework::Window& window, const std::string& label) {
  neighbours::desktop_widgets()->apply_desktop_icon_style(app, window, label);
}

void install_card_no_minimize_hook(framework::App& app, framework::Window& window, const std::string& label) {
  neighbours::notes()->install_card_no_minimize_hook(app, window, label);
}

void mark_active_popup(framework::App& app, platform::Hwnd hwnd) {
  // The deadline is an absolute Unix time in milliseconds, read from the desktop's clock: a popup
  // marked at 10000 yields until 12500.
  neighbours::desktop_widgets()->mark_active_reminder_popup(app, hwnd, app.desktop().clock().unix_ms() + kPopupYieldMs);
}

void clear_active_popup(framework::App& app, platform::Hwnd hwnd) {
  neighbours::desktop_widgets()->clear_active_reminder_popup(app, hwnd);
}

}  // namespace norlet::window_kit
