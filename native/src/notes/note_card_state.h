#pragma once
// What the desktop note cards share across the process: whether the
// multi-select overlay is open, and the cards the last desktop marquee caught.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace norlet::notes {

struct NoteCardState {
  // Set while the overlay is open: the card timers stand still.
  std::atomic<bool> note_select_overlay_open{false};
  // The last marquee update caught at least one card.
  std::atomic<bool> note_card_selection_active{false};

  void replace_selection(std::vector<std::string> ids);
  void clear_selection();
  std::vector<std::string> selection() const;
  // Everything back to the start (tests).
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> note_card_selection_;
};

NoteCardState& note_card_state();

}  // namespace norlet::notes
