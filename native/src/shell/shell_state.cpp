/*
 * Hands out the ShellState kept with the application, made on first request, and holds the
 * shutdown order: the watch first, then the threads.
 */
#include "shell/shell_state.h"

#include "core/neighbours.h"
#include "window_kit/app_threads.h"

namespace norlet::shell {

ShellState& shell_state(framework::App& app) {
  return app.states().get_or_make<ShellState>([&] { return std::make_shared<ShellState>(); });
}

void stop_shell_threads(framework::App& app) {
  neighbours::reminders()->end_notify_center_watch(app);  // the outside-click watcher ends on it
  window_kit::stop_app_threads(app);
}

}  // namespace norlet::shell
