/*
 * Joins the command lists of the shell's services into one list, group after group.
 */
#include "shell/shell_commands.h"

#include "window_kit/caption_colors.h"
#include "shell/settings_windows.h"
#include "shell/shortcuts.h"
#include "shell/tray.h"

namespace norlet {

std::vector<CommandEntry> shell_commands() {
  std::vector<CommandEntry> all;
  for (auto part : {shell::file_commands(), shell::autostart_commands(), shell::keep_awake_commands(),
                    shell::update_commands(), window_kit::theme_commands(), shell::tray_commands(),
                    shell::shortcut_commands(), shell::settings_window_commands()}) {
    // `part` is a copy of the const initializer-list element, so its entries may be moved out.
    for (auto& e : part) all.push_back(std::move(e));
  }
  return all;
}

}  // namespace norlet
