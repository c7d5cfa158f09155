#pragma once
// The day widget window: built once, then kept. The user's "close" parks it
// far off-screen, where its page keeps running and the compositor still
// counts it as visible, and "open" brings it back.
#include <expected>
#include <optional>
#include <string>

#include "framework/app.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets {

inline constexpr int kDayWidth = 468;
inline constexpr int kDayHeight = 700;
inline constexpr int kDayMinWidth = 320;
inline constexpr int kDayMinHeight = 400;
inline constexpr int kDayParkedX = -32000;
inline constexpr int kDayParkedY = -32000;
inline constexpr int kDayRightMargin = 8;
inline constexpr int kDayTopMargin = 20;
inline constexpr int kDayHeightAllowance = 40;
inline constexpr int kRestoreEdgeMargin = 20;
inline constexpr const char* kDayVisibilityEvent = "desktop-day-visibility";
inline constexpr const char* kDayHiddenStorageScript = "try{localStorage.setItem('desktop_day_visible','false');}catch(e){}";

framework::WindowOptions day_widget_options();
// The monitor the window is on, else the primary, else the first one.
std::optional<platform::Monitor> monitor_of(const platform::Desktop& d, platform::Hwnd hwnd);

std::expected<void, std::string> open_desktop_day(framework::App& app);
void restore_desktop_day(framework::App& app, framework::Window& day);
void hide_desktop_day_offscreen(framework::App& app);
// Default size and place on the window's monitor; false when none is known.
bool place_day_widget_default(framework::App& app, framework::Window& day);
// The subclass, its timer and the watchdog, once per window.
void install_no_minimize_hook(framework::App& app, framework::Window& day);
// Keeps y inside the work area vertically; saturating, x is left alone.
int clamp_into_work_area(int y, int top, int height, int outer_height, double scale);

}  // namespace norlet::widgets
