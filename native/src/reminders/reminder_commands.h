#pragma once
// Every command of the reminders and to-do popups, by the file that holds it.
#include <vector>

#include "core/command.h"

namespace norlet::reminders {

std::vector<CommandEntry> reminder_commands();       // reminders and queue paging
std::vector<CommandEntry> reveal_commands();         // the popup page's size and place
std::vector<CommandEntry> overdue_commands();
std::vector<CommandEntry> task_commands();
std::vector<CommandEntry> card_commands();
std::vector<CommandEntry> edit_todo_commands();
std::vector<CommandEntry> chime_commands();

}  // namespace norlet::reminders
