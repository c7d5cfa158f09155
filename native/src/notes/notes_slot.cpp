#include "notes/notes_slot.h"

#include "notes/card_proc.h"

namespace norlet::note {
namespace {

class NoteCards : public Notes {
 public:
  void install_card_no_minimize_hook(framework::App& app, framework::Window& window, const std::string&) override {
    note::install_card_no_minimize_hook(app, window);
  }
};

}  // namespace

std::shared_ptr<Notes> make_notes() { return std::make_shared<NoteCards>(); }

}  // namespace norlet::note
