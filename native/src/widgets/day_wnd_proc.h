#pragma once
// The day widget's window procedure: it refuses minimizing and hiding while
// the protection is on, and its 100 ms timer decides each time where the
// widget belongs in the z-order.
#include "platform/desktop.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets {

inline constexpr std::uintptr_t kDayTimerId = 41394;
inline constexpr std::uint32_t kDayTimerPeriodMs = 100;

// Resident mode or an explicit summon, unless the user hid the widget or a
// screenshot suspended it.
bool day_protection_on(const WidgetRuntime& rt);

// The procedure for one runtime; the same object is installed on every build
// of the window, so "already ours" is an identity test.
platform::WndProc day_widget_wnd_proc(WidgetRuntime& rt);
platform::LResult day_widget_wnd_proc(WidgetRuntime& rt, platform::Hwnd hwnd, platform::Msg msg, platform::WParam wp,
                                      platform::LParam lp);

// One tick of the timer.
void day_tick(WidgetRuntime& rt, platform::Hwnd widget);

}  // namespace norlet::widgets
