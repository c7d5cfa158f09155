#pragma once
#include <vector>

#include "lib/command_table.h"

namespace norlet {

// The account session's page commands.
std::vector<CommandEntry> session_commands();

}  // namespace norlet
