#pragma once
// Bringing both widgets back into line with their recorded z-state after a
// foreground change or a yield, and the day widget's 300 ms watchdog that
// repeats the rescues when its window procedure or timer does not run.
#include <string>
#include <string_view>

#include "framework/app.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets {

inline constexpr std::uint64_t kWatchdogPeriodMs = 300;

void reconcile_widget_z_order(framework::App& app, std::string_view reason);

// One step of the watchdog of one window; false once the window is gone.
class DayPollWatchdog {
 public:
  DayPollWatchdog(WidgetRuntime& rt, platform::Hwnd widget, platform::WndProc day_proc)
      : rt_(rt), widget_(widget), day_proc_(std::move(day_proc)) {}
  bool tick();

 private:
  WidgetRuntime& rt_;
  platform::Hwnd widget_;
  platform::WndProc day_proc_;
  std::string last_state_;
};

// Starts the watchdog thread of a day widget window.
void start_day_poll_watchdog(WidgetRuntime& rt, platform::Hwnd widget, platform::WndProc day_proc);

}  // namespace norlet::widgets
