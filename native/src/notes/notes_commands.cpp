/*
 * Joins the command lists of the notes' parts into one, in the order named in the loop.
 */
#include "notes/notes_commands.h"

namespace norlet::notes {

std::vector<CommandEntry> note_commands() {
  std::vector<CommandEntry> all;
  for (auto part : {editor_commands, popup_commands, card_commands, menu_commands, zip_commands, import_commands}) {
    for (auto& e : part()) all.push_back(std::move(e));
  }
  return all;
}

}  // namespace norlet::notes
