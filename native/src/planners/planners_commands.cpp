/*
 * Joins the command lists of the cards, the drag and both windows into one, in that order.
 */
#include "planners/planners_commands.h"

namespace norlet::planners {

std::vector<CommandEntry> planner_commands() {
  std::vector<CommandEntry> all;
  for (auto part : {anniv_card_commands, anniv_drag_commands, anniversary_window_commands, habit_workbench_commands}) {
    for (auto& e : part()) all.push_back(std::move(e));
  }
  return all;
}

}  // namespace norlet::planners
