#pragma once
// Chrome and the on-screen fallback that the reminder, chime, dispatch and
// note popups share.
#include <string>

#include "framework/app.h"

namespace norlet::window_kit {

inline constexpr std::uint64_t kChromeRepeatMs = 200;
inline constexpr std::uint64_t kOnscreenFallbackMs = 550;
inline constexpr int kOffscreenLimit = -5000;

// The reminder popup keeps the system's round corners; the other popups are square.
enum class PopupCorners { Round, Square };

// Transparent and borderless, with the corners asked for. Applied now and
// again 200 ms later, when the web view has settled.
void apply_popup_chrome(framework::App& app, framework::Window& window, const std::string& label,
                        PopupCorners corners);
// 550 ms on, a popup its page never revealed is placed at the bottom-right.
void schedule_popup_onscreen_fallback(framework::App& app, const std::string& label, double width, double height);

}  // namespace norlet::window_kit
