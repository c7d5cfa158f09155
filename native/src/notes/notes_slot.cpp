/*
 * Implements the Notes interface by passing calls on to the notes' free functions. The object
 * keeps no state of its own.
 */
#include "notes/notes_slot.h"

#include "notes/card_proc.h"
#include "notes/note_marquee.h"

namespace norlet::notes {
namespace {

class NoteCards : public Notes {
 public:
  void install_card_no_minimize_hook(framework::App& app, framework::Window& window, const std::string&) override {
    // The namespace is needed: inside the class the plain name finds this method, not the free
    // function. The text argument is not used.
    notes::install_card_no_minimize_hook(app, window);
  }
  std::vector<std::string> select_note_cards_in_rect(framework::App& app, platform::Rect box) override {
    return note_card_hover_script(app, box);
  }
  void note_card_hover_reset(framework::App& app) override { notes::note_card_hover_reset(app); }
  void close_selected_note_cards(framework::App& app, const std::vector<std::string>& ids) override {
    notes::close_selected_note_cards(app, ids);
  }
};

}  // namespace

std::shared_ptr<Notes> make_notes() { return std::make_shared<NoteCards>(); }

}  // namespace norlet::notes
