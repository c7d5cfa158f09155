#pragma once
#include <vector>

#include "core/command.h"

namespace norlet::widgets {

// The desktop widgets' page commands.
std::vector<CommandEntry> widget_commands();

}  // namespace norlet::widgets
