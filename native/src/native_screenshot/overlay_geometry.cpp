/*
 * Holds the overlay's arithmetic: mapping points, laying out the toolbar, finding what lies under
 * the pointer, and moving or resizing annotations. Three coordinate spaces meet here: the
 * selection and pointer are in window pixels, the session's image and window list in frame pixels,
 * and annotations in pixels of the selection's crop. Pointer positions pass through point_to_image
 * before they are compared with annotations. Nothing is cached: crop and toolbar are worked out
 * from the state on each call, and only the move and resize functions change it.
 */
#include "native_screenshot/overlay_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "text/utf8.h"

namespace norlet::native_screenshot {
namespace {

constexpr int kMinToolbarWidth = 372;  // row 2's width
// In crop pixels, to each side of a handle's spot.
constexpr int kHandleReach = 9;
constexpr int kMinResize = 8;

Rect normalised(int x1, int y1, int x2, int y2) {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

Rect crop_or_empty(const OverlayState& s) { return selection_in_image(s).value_or(Rect{}); }

}  // namespace

int round_half_away(double v) { return static_cast<int>(std::lround(v)); }

// Scales the selection from window to frame pixels and cuts it to the frame. With a frame 3840
// wide in a window 1920 wide, a selection from 100 to 300 becomes 200 to 600. A selection outside
// the frame can give an empty or inverted rectangle, so callers have to check the size.
std::optional<Rect> selection_in_image(const OverlayState& s) {
  if (!s.session || !s.has_selection || s.width <= 0 || s.height <= 0) return std::nullopt;
  const double sx = static_cast<double>(s.session->width) / s.width;
  const double sy = static_cast<double>(s.session->height) / s.height;
  const auto& sel = s.selection;
  return Rect{std::max(round_half_away(sel.left * sx), 0), std::max(round_half_away(sel.top * sy), 0),
              std::min(round_half_away(sel.right * sx), static_cast<int>(s.session->width)),
              std::min(round_half_away(sel.bottom * sy), static_cast<int>(s.session->height))};
}

// The result is relative to the crop's corner. For a selection from 100 to 300 whose crop is 400
// wide, x = 150 gives 400 * 50 / 200 = 100. Points outside the selection land on the crop's
// border, and the right edge maps to `cw` itself, one past the last pixel.
std::optional<Point> point_to_image(const OverlayState& s, Point p) {
  auto crop = selection_in_image(s);
  const auto& sel = s.selection;
  if (!crop || sel.width() <= 0 || sel.height() <= 0) return std::nullopt;
  const int cw = std::max(crop->width(), 0), ch = std::max(crop->height(), 0);
  return Point{std::clamp(round_half_away(static_cast<double>(cw) * (p.x - sel.left) / sel.width()), 0, cw),
               std::clamp(round_half_away(static_cast<double>(ch) * (p.y - sel.top) / sel.height()), 0, ch)};
}

// The inverse of point_to_image, but without clamping; the max with 1 avoids dividing by zero when
// there is no crop.
Point image_to_window(const OverlayState& s, Point q) {
  const Rect crop = crop_or_empty(s);
  const auto& sel = s.selection;
  return {sel.left + round_half_away(static_cast<double>(sel.width()) * q.x / std::max(crop.width(), 1)),
          sel.top + round_half_away(static_cast<double>(sel.height()) * q.y / std::max(crop.height(), 1))};
}

// Estimates the width at text size 20 without asking the font: 11 for an ASCII character, 20 for
// any other. next_scalar moves `pos` on, which is what ends the loop.
int text_measure(std::string_view text) {
  int m = 0;
  for (std::size_t pos = 0; pos < text.size();) m += text::next_scalar(text, pos) < 0x80 ? 11 : 20;
  return std::max(m, 16);
}

// Scales the estimate from size 20: two ASCII letters measure 22, so 44 at size 40 and 11 at size
// 10.
int text_width(const Annotation& a) { return std::max(text_measure(a.text) * std::max(a.size, 10) / 20, 8); }

Rect annotation_bounds(const Annotation& a) {
  if (a.kind == Annotation::Kind::Text) {
    return {a.x1, a.y1, a.x1 + text_width(a), a.y1 + std::max(a.size, 10) + 6};
  }
  Rect r = normalised(a.x1, a.y1, a.x2, a.y2);
  // Thin shapes are widened so that they can still be hit: a level arrow at y = 50 gets bounds
  // from 46 to 54.
  if (r.width() < 8) r.left -= 4, r.right += 4;
  if (r.height() <= 7) r.top -= 4, r.bottom += 4;
  return r;
}

// Filters out shapes too small to see, such as those left by a click without a real drag. An arrow
// needs length in any one direction, while a rectangle or mosaic needs 4 pixels in both.
bool annotation_is_visible(const Annotation& a) {
  switch (a.kind) {
    case Annotation::Kind::Arrow:
      return std::hypot(a.x2 - a.x1, a.y2 - a.y1) > 3.0;
    case Annotation::Kind::Text:
      return !a.text.empty();
    default:
      return std::abs(a.x2 - a.x1) >= 4 && std::abs(a.y2 - a.y1) >= 4;
  }
}

std::optional<Toolbar> toolbar_layout(const OverlayState& s) {
  if (!s.session || !s.has_selection) return std::nullopt;
  const auto& l = s.session->labels;
  struct Item {
    int id, width;
    const std::string* label;
  };
  std::vector<Item> row1 = {{kButtonRect, 54, &l.rect},
                            {kButtonArrow, 54, &l.arrow},
                            {kButtonText, 54, &l.text},
                            {kButtonMosaic, 62, &l.mosaic},
                            {kButtonUndo, 54, &l.undo}};
  if (s.session->show_save_as) {
    if (s.session->show_save) row1.push_back({kButtonSave, 54, &l.save});
    row1.push_back({kButtonSaveAs, 62, &l.saveAs});
  }
  row1.push_back({kButtonCancel, 54, &l.cancel});
  row1.push_back({kButtonConfirm, 72, &l.confirm});
  const Item row2[] = {{kButtonRecognizeText, 120, &l.recognizeText},
                       {kButtonCreateTodo, 120, &l.createTodo},
                       {kButtonAddNote, 120, &l.addNote}};
  // The wider gap separates groups of buttons; the last button has none, so `S` is the exact width
  // of row 1.
  auto gap_after = [&](std::size_t i) {
    if (i + 1 == row1.size()) return 0;
    const int id = row1[i].id;
    return id == kButtonMosaic || id == kButtonUndo || id == kButtonSaveAs ? 16 : 6;
  };
  int S = 0;
  for (std::size_t i = 0; i < row1.size(); ++i) S += row1[i].width + gap_after(i);
  const int O = std::max(S, kMinToolbarWidth);
  const auto& sel = s.selection;
  // Aims to end the row 8 pixels left of the selection's right edge, but keeps 16 from the
  // window's sides; the left margin wins if the window is too narrow for both.
  const int P = std::min(std::max(sel.right - O - 8, 16), std::max(s.width - O - 16, 16));
  // The panel spans Q to Q + 126, so 136 is its height plus a gap of 10. In a window 1080 high, a
  // selection ending at 900 gets Q = 910; one ending at 1000 has no room below, so the panel goes
  // above, ending 10 over the selection's top. If there is no room there either, Q stops at 8 and
  // the panel may cover the selection.
  const int Q = sel.bottom + 136 <= s.height - 8 ? sel.bottom + 10 : std::max(sel.top - 136, 8);

  Toolbar bar;
  int x = P + (O - S) / 2;
  for (std::size_t i = 0; i < row1.size(); ++i) {
    bar.buttons.push_back({{x, Q + 7, x + row1[i].width, Q + 57}, row1[i].id, *row1[i].label});
    x += row1[i].width + gap_after(i);
  }
  x = P + (O - kMinToolbarWidth) / 2;
  for (const auto& item : row2) {
    bar.buttons.push_back({{x, Q + 73, x + item.width, Q + 119}, item.id, *item.label});
    x += item.width + 6;
  }
  Rect box = bar.buttons.front().rect;
  for (const auto& b : bar.buttons) {
    box = {std::min(box.left, b.rect.left), std::min(box.top, b.rect.top), std::max(box.right, b.rect.right),
           std::max(box.bottom, b.rect.bottom)};
  }
  bar.panel = {box.left - 8, box.top - 7, box.right + 8, box.bottom + 7};
  return bar;
}

int toolbar_hit_test(const OverlayState& s, Point p) {
  auto bar = toolbar_layout(s);
  if (!bar) return kNoButton;
  for (const auto& b : bar->buttons)
    if (b.rect.contains(p)) return b.id;
  return kNoButton;
}

std::optional<Rect> window_rect_at(const OverlayState& s, Point p) {
  if (!s.session || s.width <= 0 || s.height <= 0 || s.session->width == 0 || s.session->height == 0 ||
      s.window_rects.empty()) {
    return std::nullopt;
  }
  const double kx = static_cast<double>(s.width) / s.session->width;
  const double ky = static_cast<double>(s.height) / s.session->height;
  // The first match wins, so the list's order decides between overlapping windows: the own window
  // comes first, then the others from front to back.
  for (const auto& r : s.window_rects) {
    Rect w{round_half_away(r.left * kx), round_half_away(r.top * ky), round_half_away(r.right * kx),
           round_half_away(r.bottom * ky)};
    if (w.contains(p)) return w;
  }
  return std::nullopt;
}

int annotation_handle_at(const OverlayState& s, Point p) {
  if (s.tool != OverlayTool::None || !s.selected_annotation || *s.selected_annotation >= s.annotations.size()) {
    return kNoHandle;
  }
  auto q = point_to_image(s, p);
  if (!q) return kNoHandle;
  const Rect b = annotation_bounds(s.annotations[*s.selected_annotation]);
  const int cx = b.left + b.width() / 2, cy = b.top + b.height() / 2;
  // The order numbers the handles: 0 to 2 along the top, 3 left, 4 right, 5 to 7 along the bottom.
  // resize_annotation depends on these numbers, so change both together.
  const std::array<Point, 8> spots = {
      Point{b.left, b.top}, {cx, b.top}, {b.right, b.top}, {b.left, cy},
      {b.right, cy},        {b.left, b.bottom}, {cx, b.bottom}, {b.right, b.bottom}};
  // Where handles overlap, the lowest number wins; on an 8 x 8 box every inside point is within
  // reach of handle 0.
  for (int i = 0; i < 8; ++i) {
    if (std::abs(q->x - spots[i].x) <= kHandleReach && std::abs(q->y - spots[i].y) <= kHandleReach) return i;
  }
  return kNoHandle;
}

namespace {
std::optional<std::size_t> last_containing(const OverlayState& s, Point p, bool texts_only) {
  // Must come before the conversion, which clamps: a point outside would otherwise hit annotations
  // touching the border.
  if (!s.selection.contains(p)) return std::nullopt;
  auto q = point_to_image(s, p);
  if (!q) return std::nullopt;
  // Searches backwards because later annotations are drawn over earlier ones.
  for (std::size_t i = s.annotations.size(); i-- > 0;) {
    const auto& a = s.annotations[i];
    if (texts_only && a.kind != Annotation::Kind::Text) continue;
    if (annotation_bounds(a).contains(*q)) return i;
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::size_t> annotation_at(const OverlayState& s, Point p) { return last_containing(s, p, false); }
std::optional<std::size_t> text_annotation_at(const OverlayState& s, Point p) { return last_containing(s, p, true); }

void move_annotation(OverlayState& s, Point p) {
  if (!s.moving || s.moving->index >= s.annotations.size()) return;
  auto q = point_to_image(s, p);
  if (!q) return;
  const Rect crop = crop_or_empty(s);
  const int cw = crop.width(), ch = crop.height();
  // Starts from the original, not the current shape, so rounding and clamping do not add up over a
  // drag.
  Annotation a = s.moving->original;
  int dx = q->x - s.moving->grab.x, dy = q->y - s.moving->grab.y;
  if (a.kind == Annotation::Kind::Text) {
    // A text wider than the crop is held at 0.
    a.x1 = std::clamp(a.x1 + dx, 0, std::max(cw - text_width(a), 0));
    a.y1 = std::clamp(a.y1 + dy, 0, std::max(ch - (a.size + 6), 0));
  } else {
    // Limits the shift rather than each end, so the shape keeps its size at the border: x from 20
    // to 60 in a crop of 400 allows shifts from -20 to 340.
    dx = std::clamp(dx, -std::min(a.x1, a.x2), cw - std::max(a.x1, a.x2));
    dy = std::clamp(dy, -std::min(a.y1, a.y2), ch - std::max(a.y1, a.y2));
    a.x1 += dx, a.x2 += dx, a.y1 += dy, a.y2 += dy;
  }
  s.annotations[s.moving->index] = std::move(a);
}

void resize_annotation(OverlayState& s, Point p) {
  if (!s.resizing || s.resizing->index >= s.annotations.size()) return;
  auto q = point_to_image(s, p);
  if (!q) return;
  const Rect b = s.resizing->bounds;
  Rect n = b;
  const int h = s.resizing->handle;
  if (h == 0 || h == 3 || h == 5) n.left = q->x;
  if (h == 2 || h == 4 || h == 7) n.right = q->x;
  if (h == 0 || h == 1 || h == 2) n.top = q->y;
  if (h == 5 || h == 6 || h == 7) n.bottom = q->y;
  // Dragging an edge too close to or past the opposite one is ignored, so the last accepted shape
  // stays and the box never flips.
  if (n.width() < kMinResize || n.height() < kMinResize) return;
  const int ow = std::max(b.width(), 1), oh = std::max(b.height(), 1);
  const int nw = n.width(), nh = n.height();
  Annotation a = s.resizing->original;
  // Keeps each point's relative place in the box: when bounds of 100 to 200 grow to 250 on the
  // right, x = 150 becomes 100 + 50 * 150 / 100 = 175.
  auto fit_x = [&](int x) { return n.left + round_half_away(static_cast<double>(x - b.left) * nw / ow); };
  auto fit_y = [&](int y) { return n.top + round_half_away(static_cast<double>(y - b.top) * nh / oh); };
  if (a.kind == Annotation::Kind::Text) {
    const double sx = static_cast<double>(nw) / ow, sy = static_cast<double>(nh) / oh;
    // Side handles scale the text by width, top and bottom ones by height, and corners by the
    // smaller ratio so that it fits both.
    const double scale = (h == 3 || h == 4) ? sx : (h == 1 || h == 6) ? sy : std::min(sx, sy);
    a.x1 = fit_x(a.x1), a.y1 = fit_y(a.y1);
    a.size = std::clamp(round_half_away(a.size * scale), 10, 96);
  } else {
    a.x1 = fit_x(a.x1), a.x2 = fit_x(a.x2), a.y1 = fit_y(a.y1), a.y2 = fit_y(a.y2);
  }
  s.annotations[s.resizing->index] = std::move(a);
}

// Gives the two back corners, 30 degrees to either side of the shaft. From (0, 0) to (100, 0),
// 0.28 of the length is 28, cut to 18, which gives (84, 9) and (84, -9).
std::array<Point, 2> arrow_head(Point tail, Point head) {
  const double a = std::atan2(head.y - tail.y, head.x - tail.x);
  const double h = std::clamp(0.28 * std::hypot(head.x - tail.x, head.y - tail.y), 10.0, 18.0);
  constexpr double k = std::numbers::pi / 6;
  return {Point{round_half_away(head.x - std::cos(a - k) * h), round_half_away(head.y - std::sin(a - k) * h)},
          Point{round_half_away(head.x - std::cos(a + k) * h), round_half_away(head.y - std::sin(a + k) * h)}};
}

// Follows the estimated text width between 154 and 484, plus 36 on top, so the box is 190 to 520
// wide.
int edit_box_width(std::string_view text, int size) {
  return std::min(std::max(text_measure(text) * std::max(size, 10) / 20, 154), 484) + 36;
}
int edit_box_height(int size) { return std::min(std::max(size + 14, 34), 112); }

}  // namespace norlet::native_screenshot
