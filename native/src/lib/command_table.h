#pragma once
#include <string_view>
#include <vector>

#include "core/command.h"

namespace norlet {

// Every command that is built, across subsystems.
const std::vector<CommandEntry>& command_table();
const CommandEntry* find_command(std::string_view name);

// Lists each subsystem contributes.
std::vector<CommandEntry> core_commands();

}  // namespace norlet
