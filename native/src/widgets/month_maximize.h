#pragma once
// The month spread over its monitor's work area and back (moved and sized,
// never maximized by the window manager, so its widget chrome stays), and
// whether it is docked to the left of the day widget.
#include <expected>
#include <optional>
#include <string>

#include "framework/app.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets {

// The new maximized state, or why it did not change.
std::expected<bool, std::string> toggle_desktop_month_maximized(framework::App& app);
std::expected<bool, std::string> desktop_month_is_maximized(framework::App& app);
// The month's outer position when docked; none otherwise, and on every failure.
std::optional<Position> get_desktop_month_position(framework::App& app);

}  // namespace norlet::widgets
