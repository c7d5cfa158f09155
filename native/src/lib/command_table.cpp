/*
 * Joins the subsystems' command lists into one table and finds commands in it by exact name. The
 * table and its index are each built on first use and kept for the life of the process, and the
 * index points into the table's entries.
 */
#include "lib/command_table.h"

#include <unordered_map>

#include "assistant/assistant_commands.h"
#include "import_probe/import_probe_commands.h"
#include "local_share/share_commands.h"
#include "native_screenshot/screenshot_labels.h"
#include "notes/notes_commands.h"
#include "planners/planners_commands.h"
#include "reminders/reminder_commands.h"
#include "screenshot_text_actions/text_commands.h"
#include "session/session_commands.h"
#include "shell/shell_commands.h"
#include "team/dispatch_3d.h"
#include "team/team_commands.h"
#include "widgets/widget_commands.h"

namespace norlet {

const std::vector<CommandEntry>& command_table() {
  static const std::vector<CommandEntry> table = [] {
    std::vector<CommandEntry> all;
    auto add = [&](std::vector<CommandEntry> part) {
      for (auto& e : part) all.push_back(std::move(e));
    };
    add(core_commands());
    add(local_share::local_share_commands());
    add(import_probe_commands());
    add(shell_commands());
    add(session_commands());
    add(native_screenshot::native_screenshot_commands());
    add(screenshot_text_actions::screenshot_text_commands());
    add(widgets::widget_commands());
    add(notes::note_commands());
    add(team::team_commands());
    add(team::dispatch_3d_commands());
    add(planners::planner_commands());
    add(assistant::assistant_commands());
    // The list holds the functions themselves, so they must share one signature; each is called in
    // the loop body.
    for (auto part : {reminders::reminder_commands, reminders::reveal_commands, reminders::overdue_commands,
                      reminders::task_commands, reminders::card_commands, reminders::edit_todo_commands,
                      reminders::chime_commands}) {
      add(part());
    }
    return all;
  }();
  return table;
}

const CommandEntry* find_command(std::string_view name) {
  static const std::unordered_map<std::string_view, const CommandEntry*> index = [] {
    std::unordered_map<std::string_view, const CommandEntry*> m;
    // emplace keeps the first entry for a name, so of two commands with the same name the one
    // added earlier is found. The pointers stay good because the finished table is const and never
    // grows.
    for (const auto& e : command_table()) m.emplace(e.name, &e);
    return m;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

}  // namespace norlet
