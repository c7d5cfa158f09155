#pragma once
// What the popups keep per application besides the gate and the queue.
#include <atomic>
#include <cstdint>

#include "framework/app.h"

namespace norlet::reminders {

struct RemindersState {
  // On while the notify centre or a team overlay holds the escape mode; the
  // outside-click watcher ends when it drops.
  std::atomic<bool> notify_center_watch_active{false};
  // Bumped by every start of the outside-click watcher; older watchers end.
  std::atomic<std::uint64_t> watch_generation{0};
};

RemindersState& reminders_state(framework::App& app);

}  // namespace norlet::reminders
