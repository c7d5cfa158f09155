#pragma once
#include <vector>

#include "core/command.h"

namespace norlet {

// The file, autostart, keep-awake, update, theme, tray, shortcut and window commands.
std::vector<CommandEntry> shell_commands();

namespace shell {
std::vector<CommandEntry> file_commands();
std::vector<CommandEntry> update_commands();
std::vector<CommandEntry> autostart_commands();
std::vector<CommandEntry> keep_awake_commands();
}  // namespace shell

}  // namespace norlet
