#pragma once
// The month widget's 300 ms watchdog: the same rescues as the timer, for
// the times the window procedure does not run (another thread holds the
// window's queue, the shell hid it without a message).
#include <string>

#include "platform/desktop.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets {

inline constexpr std::uint64_t kMonthWatchdogPeriodMs = 300;

// One pass over one window; false once the window is gone.
class MonthPollWatchdog {
 public:
  MonthPollWatchdog(WidgetRuntime& rt, platform::Hwnd month, platform::WndProc own)
      : rt_(rt), month_(month), own_(std::move(own)) {}
  bool tick();

 private:
  WidgetRuntime& rt_;
  platform::Hwnd month_;
  platform::WndProc own_;
  std::string last_status_;
};

void start_month_poll_watchdog(WidgetRuntime& rt, platform::Hwnd month, platform::WndProc own);

}  // namespace norlet::widgets
