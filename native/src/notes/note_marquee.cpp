/*
 * Tracks which cards a marquee box touches: each update switches hover on or off in every open
 * card and replaces the shared selection with the ids hit. Closing the selected cards ends with
 * the same reset that clears hover and selection.
 */
#include "notes/note_marquee.h"

#include "notes/note_card_state.h"
#include "notes/note_cards.h"

namespace norlet::notes {
namespace {
inline constexpr const char* kHoverOn = "window.__noteCardHover&&window.__noteCardHover(true);";
inline constexpr const char* kHoverOff = "window.__noteCardHover&&window.__noteCardHover(false);";
}  // namespace

std::vector<std::string> note_card_hover_script(framework::App& app, platform::Rect box) {
  std::vector<std::string> hit;
  for (const auto& card : open_cards(app)) {
    auto r = card->outer_rect();
    // A card whose rectangle cannot be read is skipped: its hover stays as it was and it is not
    // selected.
    if (!r) continue;
    // Edges count as touching: a box ending at x = 100 catches a card starting at 100.
    bool touches = r->top <= box.bottom && r->left <= box.right && r->right >= box.left && r->bottom >= box.top;
    (void)card->eval(touches ? kHoverOn : kHoverOff);
    if (touches) hit.push_back(card_id(*card));
  }
  note_card_state().replace_selection(hit);
  note_card_state().note_card_selection_active = !hit.empty();
  return hit;
}

void note_card_hover_reset(framework::App& app) {
  for (const auto& card : open_cards(app)) (void)card->eval(kHoverOff);
  note_card_state().clear_selection();
}

void close_selected_note_cards(framework::App& app, const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    if (auto card = app.window(kCardPrefix + id)) (void)card->close();
    // The day widget drops the pin even when its card was already gone.
    app.emit("note-card-closed", Json{{"id", id}});
  }
  note_card_hover_reset(app);
}

}  // namespace norlet::notes
