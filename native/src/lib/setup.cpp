#include "lib/setup.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/app_credentials.h"
#include "core/diagnostics.h"
#include "core/neighbours.h"
#include "notes/note_zip_export.h"
#include "platform/folders.h"
#include "session/login_window.h"
#include "shell/autostart.h"
#include "core/file_io.h"
#include "shell/shortcut_state.h"
#include "shell/shortcuts.h"
#include "shell/tray.h"
#include "widgets/runtime_state.h"
#include "window_kit/app_threads.h"

namespace norlet {
namespace {
using framework::App;

void start_input_hooks() {
  auto widgets = filled_slots().widgets;
  if (!widgets) {
    neighbours::desktop_widgets()->hook_thread();  // says it is missing
    return;
  }
  // Runs its own message loop until that ends; nobody waits for it.
  std::thread([widgets] { widgets->hook_thread(); }).detach();
}

void autostart_on_first_run(App& app) {
  auto dir = platform::local_app_data_dir(app.config().identifier);
  if (dir.empty()) return;
  (void)platform::make_private_dir(dir);  // a failure shows as a missing marker below
  std::error_code ec;
  auto marker = dir / kAutostartMarker;
  auto info = std::filesystem::status(marker, ec);
  if (ec || info.type() == std::filesystem::file_type::not_found) {
    if (auto done = shell::enable_autostart(app); !done) {
      stderr_line("[autostart] first-run enable failed: " + done.error());
      return;
    }
    stderr_line("[autostart] enabled on first run");
    std::ofstream(marker, std::ios::binary | std::ios::trunc) << "1";
    return;
  }
  auto enabled = shell::autostart_enabled(app);
  if (!enabled) {
    stderr_line("[autostart] is_enabled check failed: " + enabled.error());
  } else if (!*enabled) {
    stderr_line("[autostart] user disabled, respecting choice");
  } else if (auto done = shell::enable_autostart(app); !done) {
    stderr_line("[autostart] refresh exe path failed: " + done.error());
  } else {
    stderr_line("[autostart] refreshed exe path in autostart entry");
  }
}

// Saves and exports cut off by a crash leave part files beside their target
// and work folders in the temp folder; nothing else ever removes them.
void remove_leftovers() {
  (void)remove_stale_partials(platform::download_dir());
  if (auto temp = platform::private_temp_dir()) (void)remove_stale_work_folders(*temp, notes::kExportFolderPrefix);
}

void register_default_shortcuts(App& app) {
  auto bindings = app.try_state<ShortcutBindings>();
  if (!bindings) return;
  // Held for the whole step, so the handler never sees a half-filled map.
  std::lock_guard lock(bindings->mutex);
  auto& os = app.backend().desktop_services();
  for (const auto& [action, accelerator] : shell::default_shortcuts()) {
    auto shortcut = shell::parse_shortcut(accelerator);
    if (!shortcut) {
      stderr_line("[shortcuts] 默认快捷键解析失败 " + action + "=" + accelerator + ": " + shortcut.error());
      continue;
    }
    if (!os.register_shortcut(shell::to_accelerator(*shortcut))) {
      stderr_line("[shortcuts] 默认快捷键 " + action + "=" + accelerator + " 注册失败 (可能被其他程序占用)");
      continue;
    }
    bindings->bindings[action] = *shortcut;
  }
}
}  // namespace

std::expected<void, std::string> setup(App& app) {
  // First of all: the widgets' window procedures and threads find the application here.
  widgets::widget_runtime(app).app_handle.store(&app);
  start_input_hooks();
  autostart_on_first_run(app);
  remove_leftovers();
  register_default_shortcuts(app);
  if (auto tray = shell::create_app_tray(app, is_logged_in(app)); !tray) return tray;
  (void)neighbours::desktop_widgets()->open_desktop_day(app);
  window_kit::app_threads(app).start([&app] { startup_safety_net(app); });
  return {};
}

void startup_safety_net(App& app) {
  if (!window_kit::app_threads(app).sleep(kSafetyNetDelayMs)) return;
  safety_net_check(app);
}

void safety_net_check(App& app) {
  // The visible state counts, wherever the window stands: the day widget
  // parks off-screen while it waits for a sign-in.
  for (auto& w : app.windows()) {
    if (w->is_visible()) return;
  }
  stderr_line("[startup-safety-net] 5s 后无可见窗口,强弹登录窗");
  (void)app.post_main([&app] { session::show_login_window_on_main(app); });
}

}  // namespace norlet
