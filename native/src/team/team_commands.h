#pragma once
// The team feature's page commands and its neighbour-slot object.
#include <memory>
#include <vector>

#include "core/command.h"
#include "core/neighbours.h"

namespace norlet::team {

std::vector<CommandEntry> team_commands();

// What the desktop widgets and the habit workbench call: the detail's close.
std::shared_ptr<Team> make_team();

}  // namespace norlet::team
