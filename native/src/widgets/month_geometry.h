#pragma once
// Geometry of the month widget that its procedure and the input hooks share.
#include "platform/desktop.h"

namespace norlet::widgets {

inline constexpr double kMonthHeaderHeight = 30;  // logical pixels

// The point (screen pixels) lies in the top band of the window's client area.
bool point_in_month_header(const platform::Desktop& d, platform::Hwnd window, int x, int y);

}  // namespace norlet::widgets
