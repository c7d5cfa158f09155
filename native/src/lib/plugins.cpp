/*
 * Builds the framework's plugin records. The standard ones carry only a name, while the global
 * shortcut one connects the shell's shortcut handler at setup and stops the shell's threads at
 * teardown.
 */
#include "lib/plugins.h"

#include "shell/shell_state.h"
#include "shell/shortcuts.h"

namespace norlet {

std::vector<framework::Plugin> standard_plugins() {
  std::vector<framework::Plugin> out;
  for (const char* name : {"autostart", "opener", "store", "websocket", "notification", "updater", "process", "dialog"}) {
    framework::Plugin p;
    p.name = name;
    out.push_back(std::move(p));
  }
  return out;
}

framework::Plugin global_shortcut_plugin() {
  framework::Plugin p;
  p.name = "global-shortcut";
  p.setup = [](framework::App& app) -> std::expected<void, std::string> {
    // The callback keeps a reference to app, so app must outlive the registration.
    app.backend().desktop_services().on_shortcut([&app](const framework::Accelerator& a, framework::ShortcutState s) {
      shell::on_global_shortcut(app, a, s);
    });
    return {};
  };
  // The shell services' threads (tray clicks, followers, the safety net) end
  // with the application.
  p.teardown = [](framework::App& app) { shell::stop_shell_threads(app); };
  return p;
}

}  // namespace norlet
