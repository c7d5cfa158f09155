#pragma once
// Every command of the notes, by the file that holds it.
#include <vector>

#include "core/command.h"

namespace norlet::notes {

// All of them, for the program's command list.
std::vector<CommandEntry> note_commands();
std::vector<CommandEntry> editor_commands();  // the note editor window
std::vector<CommandEntry> popup_commands();   // note invitation and share-response popups
std::vector<CommandEntry> card_commands();    // note cards on the desktop
std::vector<CommandEntry> menu_commands();    // the card menu and the multi-select overlay
std::vector<CommandEntry> zip_commands();     // note export to zip
std::vector<CommandEntry> import_commands();  // note import from zip

}  // namespace norlet::notes
