#pragma once
// What the user's presses, moves and releases do inside the overlay: the
// selection, the tools, moving and resizing marks, undo and the text box.
// The rules work on OverlayState; the window does the rest through the host.
#include <optional>
#include <string>

#include "native_screenshot/overlay_types.h"

namespace norlet::native_screenshot {

// What the window carries out for the rules.
class OverlayHost {
 public:
  virtual ~OverlayHost() = default;
  virtual void capture_mouse() = 0;
  virtual void release_mouse() = 0;
  virtual void redraw() = 0;
  // Creates the edit box; on success calls text_edit_opened.
  virtual void open_text_edit(Point at, Point image_point, const std::string& text, std::int32_t size,
                              std::optional<std::size_t> editing) = 0;
  // Reads the box (when one is open), calls text_edit_closed and destroys it.
  virtual void close_text_edit(bool keep) = 0;
  virtual void confirm(ScreenshotAction action) = 0;
  virtual void save_as() = 0;
  virtual void busy_action(ScreenshotAction action) = 0;
  virtual void cancel() = 0;
};

enum class OverlayCursor { Cross, Hand, SizeNwse, SizeNesw, SizeNs, SizeWe, Move, TextBeam };

void on_mouse_down(OverlayState& s, OverlayHost& host, Point p);
// Before each move: a press held in the top 13 rows starts a selection from the top edge.
void start_edge_selection(OverlayState& s, OverlayHost& host, Point p, bool left_button_down);
void on_mouse_move(OverlayState& s, OverlayHost& host, Point p);
void on_mouse_up(OverlayState& s, OverlayHost& host, Point p);
OverlayCursor cursor_for_point(const OverlayState& s, Point p);

// Removes the last annotation; false when the list was empty.
void undo(OverlayState& s);

// Double-click: reopens a Text annotation under the point; false when none.
bool edit_text_annotation(OverlayState& s, OverlayHost& host, Point p);
// Double-click elsewhere: whether it confirms.
bool confirm_hit(const OverlayState& s, Point p);

// The host reports the box's fate back to the rules.
void text_edit_opened(OverlayState& s, Point at, Point image_point, std::int32_t size,
                      std::optional<std::size_t> editing);
void text_edit_closed(OverlayState& s, const std::string& typed, bool keep);

// Everything a new session or a finished one starts from.
void reset_interaction(OverlayState& s);

}  // namespace norlet::native_screenshot
