#pragma once
// The windows that open flush against the day widget's left edge (the month
// widget, the team task detail, the habit workbench), and the listener that
// drags a docked month along when the day widget moves.
#include <expected>
#include <string>

#include "framework/app.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets {

inline constexpr double kCompanionMinHeight = 420;
inline constexpr double kMonthCompanionWidth = 680;
inline constexpr double kAssumedDayWidth = 420;
inline constexpr double kCompanionRightMargin = 8;
inline constexpr double kCompanionTopMargin = 20;
inline constexpr double kMonitorHeightAllowance = 80;
inline constexpr double kDockingTolerance = 8;
inline constexpr const char* kHabitWorkbenchLabel = "habit-workbench";

// The window's scale factor (96 dots per inch is 1).
std::expected<double, std::string> scale_factor(framework::App& app, const framework::Window& window);
int to_physical(double logical, double scale);  // rounded half away from zero

std::expected<void, std::string> place_beside_desktop_day(framework::App& app, framework::Window& companion,
                                                          bool resize, double width);
std::expected<void, std::string> show_desktop_month_window(framework::App& app, framework::Window& month);
void hide_habit_workbench(framework::App& app, bool restore_owner);
void on_day_widget_moved(framework::App& app, int x, int y);

}  // namespace norlet::widgets
