#pragma once
// The assistant window's page commands, and what it offers its neighbours.
#include <memory>
#include <vector>

#include "core/command.h"
#include "core/neighbours.h"

namespace norlet::assistant {

std::vector<CommandEntry> assistant_commands();
std::shared_ptr<Assistant> make_assistant();

}  // namespace norlet::assistant
