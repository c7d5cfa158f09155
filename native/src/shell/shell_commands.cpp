#include "shell/shell_commands.h"

namespace norlet {

std::vector<CommandEntry> shell_commands() {
  std::vector<CommandEntry> all;
  for (auto part : {shell::file_commands(), shell::autostart_commands(), shell::keep_awake_commands(),
                    shell::update_commands()}) {
    for (auto& e : part) all.push_back(std::move(e));
  }
  return all;
}

}  // namespace norlet
