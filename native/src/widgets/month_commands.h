#pragma once
// The month widget's page commands.
#include <functional>
#include <vector>

#include "core/command.h"

namespace norlet::widgets {

inline constexpr std::uint64_t kMonthWaitMs = 1500;
inline constexpr std::uint64_t kMonthWaitStepMs = 20;

std::vector<CommandEntry> month_commands();

// The wait for the month window after opening it beside a promoted day.
class MonthWindowWait {
 public:
  explicit MonthWindowWait(framework::App& app);
  // True while the window is missing and the 1.5 s are not over.
  bool waiting() const;

 private:
  framework::App& app_;
  std::uint64_t deadline_ms_;
};

// Looks for the month window every 20 ms of the clock on a widget thread (a
// task worker is never held), then lets the month follow the promoted day
// and calls `done`.
void follow_day_when_month_appears(framework::App& app, std::function<void()> done);

}  // namespace norlet::widgets
