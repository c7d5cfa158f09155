#pragma once
// What the popups keep per application besides the gate and the queue.
#include <atomic>
#include <cstdint>
#include <functional>

#include "framework/app.h"

namespace norlet::popups {

struct RemindersState {
  // Bumped by every start of the outside-click watcher; older watchers end.
  std::atomic<std::uint64_t> watch_generation{0};
};

RemindersState& reminders_state(framework::App& app);

// Runs `fn` on a short-lived thread once `ms` have passed on the desktop
// clock since this call; nothing when the application goes away first.
void run_after(framework::App& app, std::uint64_t ms, std::function<void()> fn);

}  // namespace norlet::popups
