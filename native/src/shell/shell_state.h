#pragma once
// What the shell services keep per application: the tray's texts, icon and
// click counter. One application
// runs per process, so this is the program's process-wide state; tests get a
// fresh one with each application.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "framework/app.h"
#include "framework/desktop_services.h"

namespace norlet::shell {

struct TrayMenuLabels {
  std::string screenshot = "截图  Ctrl+Shift+S";
  std::string quit = "退出";
};

struct ShellState {
  // Tray.
  std::mutex labels_mutex;
  TrayMenuLabels labels;
  std::mutex tray_mutex;
  std::shared_ptr<framework::TrayIcon> tray_icon;
  std::atomic<std::uint64_t> click_seq{0};
  // Monotonic clock time of the last double click; set back wall clocks do not move it.
  std::atomic<std::int64_t> last_double_click_ms{std::numeric_limits<std::int64_t>::min() / 2};
};

ShellState& shell_state(framework::App& app);
// Ends the shell's watch and the application's threads; the application
// calls it on its way out.
void stop_shell_threads(framework::App& app);

}  // namespace norlet::shell
