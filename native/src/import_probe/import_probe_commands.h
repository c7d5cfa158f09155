#pragma once
#include <vector>

#include "core/command.h"

namespace norlet {

// `probe_import_file` (task) and `cancel_import_probe` (in place).
std::vector<CommandEntry> import_probe_commands();

}  // namespace norlet
