#pragma once
// Labels of the windows that several modules find by label.

namespace norlet {

// The day widget.
inline constexpr const char* kDayLabel = "desktop-day";
// The month widget.
inline constexpr const char* kMonthLabel = "desktop-month";

}  // namespace norlet
