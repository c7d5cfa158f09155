#pragma once
#include <vector>

#include "core/command.h"

namespace norlet {

// The account session's page commands.
std::vector<CommandEntry> session_commands();

}  // namespace norlet
