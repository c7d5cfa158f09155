#include "reminders/reminders_state.h"

#include <mutex>

#include "shell/shell_state.h"

namespace norlet::popups {

RemindersState& reminders_state(framework::App& app) {
  static std::mutex registration;
  if (auto s = app.try_state<RemindersState>()) return *s;
  std::lock_guard lock(registration);
  if (auto s = app.try_state<RemindersState>()) return *s;
  auto s = std::make_shared<RemindersState>();
  app.states().manage<RemindersState>(s);
  return *s;
}

void run_after(framework::App& app, std::uint64_t ms, std::function<void()> fn) {
  auto& threads = shell::shell_state(app).threads;
  // The deadline counts from the call, not from when the thread gets to run.
  const std::uint64_t deadline = app.desktop().clock().now_ms() + ms;
  threads.start([&app, &threads, deadline, fn = std::move(fn)] {
    std::uint64_t now = app.desktop().clock().now_ms();
    if (now < deadline && !threads.sleep(deadline - now)) return;
    if (!threads.stopping()) fn();
  });
}

}  // namespace norlet::popups
