#pragma once
// What the popups use of the desktop widgets and the notes: the widgets'
// runtime values, their desk styles and the cards' no-minimize procedure.
// A neighbour that is not built yet says so once per call and the window
// still opens.
#include <cstdint>
#include <string>

#include "framework/app.h"

namespace norlet::window_kit {

inline constexpr std::int64_t kPopupYieldMs = 2500;

void force_transparent_compose(framework::App& app, framework::Window& window, const std::string& label);
void apply_desktop_icon_style(framework::App& app, framework::Window& window, const std::string& label);
void install_card_no_minimize_hook(framework::App& app, framework::Window& window, const std::string& label);

// ACTIVE_REMINDER_POPUP_HWND and POPUP_YIELD_UNTIL_MS (now + 2500 ms).
void mark_active_popup(framework::App& app, platform::Hwnd hwnd);
// Clears the active popup only when it still holds this handle.
void clear_active_popup(framework::App& app, platform::Hwnd hwnd);
// A widget raised above the applications: child pages open in the app state.

}  // namespace norlet::window_kit
