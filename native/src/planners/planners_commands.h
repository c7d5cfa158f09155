#pragma once
// Every command of the habits and anniversaries, by the file that holds it.
#include <vector>

#include "core/command.h"

namespace norlet::planners {

inline constexpr const char* kAnniversaryLabel = "anniversary";

// All of them, for the program's command list.
std::vector<CommandEntry> planner_commands();
std::vector<CommandEntry> anniv_card_commands();          // anniversary cards on the desktop
std::vector<CommandEntry> anniv_drag_commands();          // the drag onto the desktop
std::vector<CommandEntry> anniversary_window_commands();  // the anniversary window
std::vector<CommandEntry> habit_workbench_commands();     // the habit workbench window

}  // namespace norlet::planners
