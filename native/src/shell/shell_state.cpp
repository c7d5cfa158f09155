#include "shell/shell_state.h"

#include "window_kit/app_threads.h"

namespace norlet::shell {
namespace {
std::mutex& registration_mutex() {
  static std::mutex m;
  return m;
}
}  // namespace

ShellState& shell_state(framework::App& app) {
  if (auto s = app.try_state<ShellState>()) return *s;
  std::lock_guard lock(registration_mutex());
  if (auto s = app.try_state<ShellState>()) return *s;
  auto s = std::make_shared<ShellState>();
  app.states().manage<ShellState>(s);
  return *s;
}

void stop_shell_threads(framework::App& app) {
  if (auto s = app.try_state<ShellState>()) {
    s->notify_center_watch_active.store(false);  // the outside-click watcher ends on it
  }
  window_kit::stop_app_threads(app);
}

}  // namespace norlet::shell
