#pragma once
// Geometry of the overlay: the maps between window, frame and selection-image
// pixels, annotation bounds and handles, the toolbar layout and the arrow head.
// Pure functions over OverlayState; rounding is to nearest, halves away from zero.
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "native_screenshot/overlay_types.h"

namespace norlet::native_screenshot {

inline constexpr int kNoButton = 13;
inline constexpr int kNoHandle = 8;

enum ButtonId : int {
  kButtonRect = 1,
  kButtonArrow = 2,
  kButtonText = 3,
  kButtonMosaic = 4,
  kButtonUndo = 5,
  kButtonSave = 6,
  kButtonSaveAs = 7,
  kButtonRecognizeText = 8,
  kButtonCreateTodo = 9,
  kButtonAddNote = 10,
  kButtonCancel = 11,
  kButtonConfirm = 12,
};

struct ToolbarButton {
  Rect rect;
  int id = kNoButton;
  std::string label;
};

struct Toolbar {
  std::vector<ToolbarButton> buttons;  // layout order: row 1, then row 2
  Rect panel;
};

int round_half_away(double v);

// The selection in frame pixels, clipped to the frame.
std::optional<Rect> selection_in_image(const OverlayState& s);
// A window point in selection-image pixels, clamped to the crop.
std::optional<Point> point_to_image(const OverlayState& s, Point p);
// A selection-image point in window pixels (previews, the edit box).
Point image_to_window(const OverlayState& s, Point q);

// 11 per character below U+0080, 20 per other character, at least 16.
int text_measure(std::string_view text);
int text_width(const Annotation& a);
Rect annotation_bounds(const Annotation& a);
bool annotation_is_visible(const Annotation& a);

std::optional<Toolbar> toolbar_layout(const OverlayState& s);
int toolbar_hit_test(const OverlayState& s, Point p);

// The first stored window rectangle (scaled to window pixels) holding the point.
std::optional<Rect> window_rect_at(const OverlayState& s, Point p);

int annotation_handle_at(const OverlayState& s, Point p);
std::optional<std::size_t> annotation_at(const OverlayState& s, Point p);
std::optional<std::size_t> text_annotation_at(const OverlayState& s, Point p);

void move_annotation(OverlayState& s, Point p);
void resize_annotation(OverlayState& s, Point p);

// The two base corners of the arrow head at (x2, y2).
std::array<Point, 2> arrow_head(Point tail, Point head);

// The edit box's size for a text of the given size.
int edit_box_width(std::string_view text, int size);
int edit_box_height(int size);

}  // namespace norlet::native_screenshot
