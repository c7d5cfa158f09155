#pragma once
#include <vector>

#include "lib/command_table.h"

namespace norlet {

// `probe_import_file` (task) and `cancel_import_probe` (in place).
std::vector<CommandEntry> import_probe_commands();

}  // namespace norlet
