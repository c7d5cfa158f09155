#pragma once
// The desktop marquee over the note cards, run for the widgets' input hook:
// mark the cards a rectangle touches, unmark them, close the caught ones.
#include <string>
#include <vector>

#include "framework/app.h"

namespace norlet::notes {

// Edges count: a rectangle that only touches a card catches it.
// Answers the ids of the cards it caught.
std::vector<std::string> note_card_hover_script(framework::App& app, platform::Rect box);
void note_card_hover_reset(framework::App& app);
void close_selected_note_cards(framework::App& app, const std::vector<std::string>& ids);

}  // namespace norlet::notes
