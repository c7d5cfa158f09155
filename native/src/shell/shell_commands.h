#pragma once
#include <vector>

#include "lib/command_table.h"

namespace norlet {

// The file, autostart, keep-awake, update, theme, tray, shortcut and window commands.
std::vector<CommandEntry> shell_commands();

namespace shell {
std::vector<CommandEntry> file_commands();
std::vector<CommandEntry> update_commands();
std::vector<CommandEntry> autostart_commands();
std::vector<CommandEntry> keep_awake_commands();

// Answers the call with the body's outcome.
template <class Fn>
CommandBody answer_with(Fn fn) {
  return [fn = std::move(fn)](framework::App& app, framework::Call call) { call.responder.answer(fn(app, call)); };
}
}  // namespace shell

}  // namespace norlet
