#pragma once
// Where the popups go: the popup monitor, logical and physical units, the
// bottom-right corner rule and the reminder popup's height rule.
#include <optional>
#include <string_view>

#include "framework/app.h"

namespace norlet::window_kit {

inline constexpr double kPopupRightMargin = 20;
inline constexpr double kPopupBottomMargin = 60;
inline constexpr double kRevealWidth = 420;
inline constexpr double kPopupMinHeight = 200;
inline constexpr double kPopupMaxHeight = 380;

struct LogicalPoint {
  double x = 0, y = 0;
};

// The window's monitor, else the primary one, else the first listed.
std::optional<platform::Monitor> popup_monitor(framework::App& app, platform::Hwnd hwnd);
std::optional<platform::Monitor> current_monitor(framework::App& app, platform::Hwnd hwnd);
// The monitor marked primary, else the one holding the screen point (0, 0).
std::optional<platform::Monitor> primary_monitor(framework::App& app);
std::string describe_monitor(const std::optional<platform::Monitor>& monitor);

// The corner on the whole monitor rectangle, not its work area.
LogicalPoint bottom_right(const platform::Monitor& monitor, double width, double height);

// Rounded to the nearest integer, held to the 32-bit range; not-a-number gives 0.
int to_pixels(double value);
// Sizes and positions in logical units at the scale of the window's popup monitor.
double window_scale(framework::App& app, const framework::Window& window);
bool set_logical_size(framework::App& app, framework::Window& window, double width, double height);
bool set_logical_position(framework::App& app, framework::Window& window, LogicalPoint at, double scale);

// 200 for anniversaries, else the request (200 without one) held to 200..380.
double popup_height(std::optional<double> requested, std::string_view reminder_id);

}  // namespace norlet::window_kit
