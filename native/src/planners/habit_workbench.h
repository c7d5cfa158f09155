#pragma once
// The habit workbench: a borderless side window beside the day widget that
// lists today's habits, or in its check-in mode shows one habit's check-in
// card. One window, re-targeted when it is opened again.
#include <optional>
#include <string>

#include "framework/json.h"

namespace norlet::planners {

inline constexpr const char* kWorkbenchLabel = "habit-workbench";
inline constexpr double kCheckinWidth = 380, kCheckinHeight = 460, kCheckinMinHeight = 360, kCheckinMaxHeight = 700;
inline constexpr double kNormalWidth = 500, kNormalMinHeight = 480, kNormalFallbackHeight = 700;
inline constexpr double kRetargetMinWidth = 460;

struct WorkbenchRequest {
  std::optional<std::string> habit_id, theme, occurrence_date, source_view;
  bool direct_checkin = false, read_only_checkin = false;
  bool checkin() const { return direct_checkin || read_only_checkin; }
};

struct WorkbenchSize {
  double width = 0, height = 0;
  double min_width = 0, min_height = 0;
  bool resizable = true;
  bool operator==(const WorkbenchSize&) const = default;
};

// A new window's size; `day_height` is the day widget's inner height in
// logical pixels, none without a day widget.
WorkbenchSize new_workbench_size(bool checkin, std::optional<double> day_height);
// The limits a re-targeted window gets (normal mode keeps its size).
WorkbenchSize retarget_limits(bool checkin);
std::string workbench_url(const WorkbenchRequest& r);
Json navigate_payload(const WorkbenchRequest& r);
// "desktop-day" and "desktop-month" exactly; anything else is none.
std::optional<std::string> accepted_source_view(const std::optional<std::string>& view);
double checkin_height(double requested);  // held to 360..700

}  // namespace norlet::planners
