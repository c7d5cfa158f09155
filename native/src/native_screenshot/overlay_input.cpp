/*
 * Turns presses, moves and releases at window points into changes of OverlayState, and asks the
 * host for mouse capture, repainting, the text box and the final actions. A press off the toolbar
 * usually starts a mode: a pending press, a selection drag, or the moving, resizing or drawing of
 * an annotation, each held in its own field of the state. Moves update the active mode and the
 * release commits or drops it. Annotations are stored in pixels of the selection's crop, so window
 * points go through point_to_image before they are stored in one.
 */
#include "native_screenshot/overlay_input.h"

#include <algorithm>
#include <cstdlib>

#include "native_screenshot/overlay_geometry.h"
#include "text/white_space.h"

namespace norlet::native_screenshot {
namespace {

constexpr int kDragThreshold = 4;
// Smallest width and height that a dragged selection keeps on release; 3 x 200 is dropped, 4 x 4
// stays.
constexpr int kMinSelection = 4;
constexpr int kTopEdgeRows = 12;

// Sorts the corners, so the result has left <= right and top <= bottom whichever way the drag
// went: (50, 40) to (10, 90) gives {10, 40, 50, 90}.
Rect between(Point a, Point b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Compares the larger of the two axis distances, not the diagonal: a move by (3, 3) still counts
// as a click, one by (4, 0) as a drag.
bool threshold_met(Point from, Point to) {
  return std::max(std::abs(to.x - from.x), std::abs(to.y - from.y)) >= kDragThreshold;
}

// Both fields are indexes into the annotations, so they have to go whenever the list is cleared or
// loses its last entry.
void clear_annotation_focus(OverlayState& s) {
  s.selected_annotation.reset();
  s.hovered_annotation.reset();
}

void drop_annotation_drags(OverlayState& s) {
  s.drawing.reset();
  s.moving.reset();
  s.resizing.reset();
}

// A drag that began as a press turns into a free selection from the press point.
void begin_selection_drag(OverlayState& s, Point anchor, Point to) {
  s.has_selection = true;
  s.selection = between(anchor, to);
  s.selection_anchor = anchor;
  s.selecting = true;
  // Annotation coordinates are relative to the old crop and would land elsewhere in the new one.
  s.annotations.clear();
}

// Begins with an empty rectangle at the press point; on_mouse_move stretches it from
// selection_anchor, and on_mouse_up discards it if it stayed too small.
void start_new_selection(OverlayState& s, OverlayHost& host, Point p) {
  s.has_selection = true;
  s.selection = {p.x, p.y, p.x, p.y};
  s.selection_anchor = p;
  s.selecting = true;
  s.annotations.clear();
  drop_annotation_drags(s);
  clear_annotation_focus(s);
  host.capture_mouse();
}

void toolbar_action(OverlayState& s, OverlayHost& host, int id) {
  switch (id) {
    case kButtonRect:
    case kButtonArrow:
    case kButtonText:
    case kButtonMosaic: {
      // The cast needs the OverlayTool values to equal the button ids 1 to 4. Pressing the active
      // tool again switches it off.
      const auto tool = static_cast<OverlayTool>(id);
      s.tool = s.tool == tool ? OverlayTool::None : tool;
      clear_annotation_focus(s);
      host.redraw();
      break;
    }
    case kButtonUndo:
      undo(s);
      host.redraw();
      break;
    case kButtonSave:
      host.confirm(ActionSave);
      break;
    case kButtonSaveAs:
      host.save_as();
      break;
    case kButtonRecognizeText:
      host.busy_action(ActionRecognizeText);
      break;
    case kButtonCreateTodo:
      host.busy_action(ActionCreateTodo);
      break;
    case kButtonAddNote:
      host.busy_action(ActionAddNote);
      break;
    case kButtonCancel:
      host.cancel();
      break;
    case kButtonConfirm:
      host.confirm(ActionConfirm);
      break;
    default:
      break;
  }
}

// on_mouse_down handles None and Text before it calls this, so the default stands for the
// rectangle tool.
Annotation::Kind kind_of(OverlayTool tool) {
  switch (tool) {
    case OverlayTool::Arrow:
      return Annotation::Kind::Arrow;
    case OverlayTool::Mosaic:
      return Annotation::Kind::Mosaic;
    default:
      return Annotation::Kind::Rect;
  }
}

}  // namespace

// Also empties window_rects, so the rectangles for a new session have to be filled in after this
// call, not before.
void reset_interaction(OverlayState& s) {
  s.has_selection = false;
  s.selection = {};
  s.window_rects.clear();
  s.hovered_window.reset();
  s.pending_window.reset();
  s.pending_inside.reset();
  s.selection_anchor.reset();
  s.selecting = false;
  s.tool = OverlayTool::None;
  drop_annotation_drags(s);
  clear_annotation_focus(s);
  s.annotations.clear();
  s.busy = false;
  s.spinner_frame = 0;
}

void undo(OverlayState& s) {
  if (!s.annotations.empty()) s.annotations.pop_back();
  clear_annotation_focus(s);
}

void on_mouse_down(OverlayState& s, OverlayHost& host, Point p) {
  // Keeps the typed text before anything else, so the hit tests below already see the updated
  // annotation list.
  if (s.edit.open) host.close_text_edit(true);
  // Tested before the selection, because a button outside it would otherwise start a new selection
  // and wipe the annotations.
  if (int id = toolbar_hit_test(s, p); id != kNoButton) {
    toolbar_action(s, host, id);
    return;
  }
  if (!s.has_selection) {
    // The last move normally left the hovered window here; the lookup covers a press that no move
    // came before.
    auto window = s.hovered_window ? s.hovered_window : window_rect_at(s, p);
    if (window) {
      // Only remembered for now: a release takes this window as the selection, while a drag past
      // the threshold starts a free one from the press point.
      s.pending_window = PendingWindowPress{p, *window};
      host.capture_mouse();
      return;
    }
    start_new_selection(s, host, p);
    return;
  }
  if (!s.selection.contains(p)) {
    start_new_selection(s, host, p);
    return;
  }
  if (s.tool == OverlayTool::None && s.selected_annotation) {
    if (int handle = annotation_handle_at(s, p); handle != kNoHandle) {
      const auto& a = s.annotations[*s.selected_annotation];
      s.resizing = ResizingAnnotation{a, *s.selected_annotation, annotation_bounds(a), handle};
      host.capture_mouse();
      return;
    }
  }
  // Runs whatever the tool is, so pressing on an existing mark moves it instead of drawing a new
  // one over it.
  if (auto hit = annotation_at(s, p)) {
    auto q = point_to_image(s, p);
    s.moving = MovingAnnotation{s.annotations[*hit], *hit, q.value_or(Point{})};
    s.selected_annotation = s.hovered_annotation = *hit;
    host.capture_mouse();
    return;
  }
  const Point q = point_to_image(s, p).value_or(Point{});
  switch (s.tool) {
    case OverlayTool::None:
      clear_annotation_focus(s);
      // A release without a drag keeps the selection and its marks; a drag replaces both.
      s.pending_inside = p;
      host.capture_mouse();
      break;
    case OverlayTool::Text:
      host.open_text_edit(p, q, "", kDefaultTextSize, std::nullopt);
      break;
    default: {
      Annotation a;
      a.kind = kind_of(s.tool);
      a.x1 = a.x2 = q.x;
      a.y1 = a.y2 = q.y;
      s.drawing = a;
      host.capture_mouse();
      break;
    }
  }
}

void start_edge_selection(OverlayState& s, OverlayHost& host, Point p, bool left_button_down) {
  if (p.y < 0 || p.y > kTopEdgeRows || !left_button_down || s.has_selection) return;
  // A press that already has a mode must keep it, since a new selection would throw its work away.
  if (s.pending_window || s.pending_inside || s.selecting || s.drawing || s.moving || s.resizing) return;
  // The anchor is pinned to row 0, so the selection reaches the screen's top row even if the press
  // is first seen lower: (200, 9) gives {200, 0, 200, 9}.
  start_new_selection(s, host, {p.x, 0});
  s.selection = between({p.x, 0}, p);
}

void on_mouse_move(OverlayState& s, OverlayHost& host, Point p) {
  if (s.pending_window) {
    if (!threshold_met(s.pending_window->point, p)) return;
    const Point anchor = s.pending_window->point;
    // The pending press is tested first in this chain, so it must be cleared or later moves would
    // never reach the selecting branch. The anchor is copied out beforehand.
    s.pending_window.reset();
    s.hovered_window.reset();
    begin_selection_drag(s, anchor, p);
  } else if (s.pending_inside) {
    if (!threshold_met(*s.pending_inside, p)) return;
    const Point anchor = *s.pending_inside;
    s.pending_inside.reset();
    begin_selection_drag(s, anchor, p);
    drop_annotation_drags(s);
    clear_annotation_focus(s);
  } else if (s.selecting) {
    if (s.selection_anchor) s.selection = between(*s.selection_anchor, p);
  } else if (s.resizing) {
    resize_annotation(s, p);
  } else if (s.moving) {
    move_annotation(s, p);
  } else if (s.drawing) {
    if (auto q = point_to_image(s, p)) s.drawing->x2 = q->x, s.drawing->y2 = q->y;
  } else if (!s.has_selection) {
    auto now = window_rect_at(s, p);
    // Returning on an unchanged hover saves a repaint for each move within the same window.
    if (now == s.hovered_window) return;
    s.hovered_window = now;
  } else {
    auto now = annotation_at(s, p);
    if (now == s.hovered_annotation) return;
    s.hovered_annotation = now;
  }
  host.redraw();
}

void on_mouse_up(OverlayState& s, OverlayHost& host, Point p) {
  if (s.pending_window) {
    s.has_selection = true;
    s.selection = s.pending_window->window;
    s.pending_window.reset();
    s.hovered_window.reset();
    s.annotations.clear();
    s.tool = OverlayTool::None;
    clear_annotation_focus(s);
  } else if (s.pending_inside) {
    s.pending_inside.reset();
    host.release_mouse();
    return;
  } else if (!s.selecting) {
    if (s.moving) {
      // Applies the release point as well, since it can differ from that of the last move.
      move_annotation(s, p);
      s.moving.reset();
    } else if (s.resizing) {
      resize_annotation(s, p);
      s.resizing.reset();
    } else if (s.drawing) {
      if (auto q = point_to_image(s, p)) s.drawing->x2 = q->x, s.drawing->y2 = q->y;
      // A mark with nothing to show, such as one from a click without a drag, is not stored, so
      // undo has no invisible steps.
      if (annotation_is_visible(*s.drawing)) {
        s.annotations.push_back(*s.drawing);
        clear_annotation_focus(s);
      }
      s.drawing.reset();
    }
  } else {
    if (s.selection_anchor) s.selection = between(*s.selection_anchor, p);
    s.selecting = false;
    s.selection_anchor.reset();
    if (s.selection.width() < kMinSelection || s.selection.height() < kMinSelection) {
      s.has_selection = false;
      s.selection = {};
    }
  }
  // Also reached after a toolbar press, which takes no capture, so the host has to accept a
  // release without one.
  host.release_mouse();
  host.redraw();
}

OverlayCursor cursor_for_point(const OverlayState& s, Point p) {
  if (toolbar_hit_test(s, p) != kNoButton) return OverlayCursor::Hand;
  // Handles are numbered row by row from the top left, skipping the centre: 0 to 2 on top, 3 and 4
  // at the sides, 5 to 7 below. Opposite ones share a cursor.
  switch (annotation_handle_at(s, p)) {
    case 0:
    case 7:
      return OverlayCursor::SizeNwse;
    case 2:
    case 5:
      return OverlayCursor::SizeNesw;
    case 1:
    case 6:
      return OverlayCursor::SizeNs;
    case 3:
    case 4:
      return OverlayCursor::SizeWe;
    default:
      break;
  }
  return annotation_at(s, p) ? OverlayCursor::Move : OverlayCursor::Cross;
}

bool edit_text_annotation(OverlayState& s, OverlayHost& host, Point p) {
  auto hit = text_annotation_at(s, p);
  if (!hit) return false;
  const Annotation a = s.annotations[*hit];
  // The box opens at the mark's own stored corner, not at the click, so the text stays in place
  // while it is edited.
  const Point q{a.x1, a.y1};
  host.open_text_edit(image_to_window(s, q), q, a.text, a.size, *hit);
  return true;
}

bool confirm_hit(const OverlayState& s, Point p) {
  return !s.edit.open && toolbar_hit_test(s, p) == kNoButton && s.has_selection && s.selection.contains(p);
}

void text_edit_opened(OverlayState& s, Point at, Point image_point, std::int32_t size,
                      std::optional<std::size_t> editing) {
  s.edit = TextEdit{true, at, image_point, size, editing};
  if (editing) s.selected_annotation = s.hovered_annotation = *editing;
}

void text_edit_closed(OverlayState& s, const std::string& typed, bool keep) {
  if (!s.edit.open) return;
  // Discarded or blank input becomes an empty string and leaves the list as it was, so blanking an
  // existing mark keeps its old text.
  const std::string text{keep ? text::trim(typed) : std::string_view{}};
  if (!text.empty()) {
    Annotation a;
    a.kind = Annotation::Kind::Text;
    a.text = text;
    a.x1 = s.edit.image_point.x;
    a.y1 = s.edit.image_point.y;
    a.size = s.edit.size;
    if (!s.edit.editing) {
      s.annotations.push_back(std::move(a));
      s.selected_annotation.reset();
    } else if (*s.edit.editing < s.annotations.size()) {
      // The index dates from when the box was opened, hence the range check. The entry is replaced
      // whole, with the position and size held in s.edit.
      s.annotations[*s.edit.editing] = std::move(a);
      s.selected_annotation = *s.edit.editing;
    }
  }
  s.edit = TextEdit{};
}

}  // namespace norlet::native_screenshot
