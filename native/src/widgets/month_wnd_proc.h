#pragma once
// The month widget's window procedure and its 100 ms timer: the chrome stays
// clean in every mode; minimizing, hiding and show-desktop are refused only
// in the protected modes; while embedded the month is never activated or
// focused except during a grant or the short grace after a header click.
#include "platform/desktop.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets {

inline constexpr std::uintptr_t kMonthTimerId = 50132;
inline constexpr std::uint32_t kMonthTimerPeriodMs = 100;
inline constexpr int kMonthIconRefreshEvery = 10;  // ticks
inline constexpr double kMonthCoverThreshold = 0.1;

// Embedded, resident or topmost.
bool month_protected(const WidgetRuntime& rt);

platform::LResult month_widget_wnd_proc(WidgetRuntime& rt, platform::Hwnd hwnd, platform::Msg msg,
                                        platform::WParam wp, platform::LParam lp);

// One tick of the timer.
void month_tick(WidgetRuntime& rt, platform::Hwnd month);

// Counts the header grace down by one; true when this call took it to zero.
bool count_down_header_grace(WidgetRuntime& rt);

}  // namespace norlet::widgets
