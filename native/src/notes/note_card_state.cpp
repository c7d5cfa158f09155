/*
 * Keeps the selected card ids behind one mutex and hands them out as copies, so a reader's list
 * cannot change under it; the two flags are atomics set outside that lock.
 */
#include "notes/note_card_state.h"

namespace norlet::notes {

void NoteCardState::replace_selection(std::vector<std::string> ids) {
  std::lock_guard lock(mutex_);
  note_card_selection_ = std::move(ids);
}

void NoteCardState::clear_selection() {
  std::lock_guard lock(mutex_);
  note_card_selection_.clear();
}

std::vector<std::string> NoteCardState::selection() const {
  std::lock_guard lock(mutex_);
  return note_card_selection_;
}

void NoteCardState::clear() {
  note_select_overlay_open = false;
  note_card_selection_active = false;
  clear_selection();
}

NoteCardState& note_card_state() {
  static NoteCardState state;
  return state;
}

}  // namespace norlet::notes
