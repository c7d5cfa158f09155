/*
 * Paints the overlay with cairo into a new image of four bytes per pixel, reading OverlayState and
 * changing nothing in it. paint_overlay draws the captured frame scaled to the window, then one of
 * three scenes: the hint box, the outline of the hovered window, or the selection with its
 * annotations, toolbar or spinner, and size label. Painter carries the state, cairo context,
 * colours and crop through one such pass. Later drawing covers earlier drawing, so the order of
 * the calls is the stacking order.
 */
#include "native_screenshot/overlay_paint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "native_screenshot/compose.h"
#include "native_screenshot/overlay_draw.h"
#include "native_screenshot/overlay_geometry.h"
#include "text/utf8.h"

namespace norlet::native_screenshot {
namespace {

constexpr Colour kPanelFill{20, 22, 30};
constexpr Colour kPanelBorder{66, 70, 82};
constexpr Colour kLight{245, 245, 248};
constexpr Colour kHintText{190, 193, 204};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kToolButton{32, 35, 44};
constexpr Colour kActiveTool{58, 45, 87};
constexpr Colour kActionButton{38, 48, 64};
constexpr Colour kCancelButton{48, 51, 61};
constexpr Colour kSpinnerTail{112, 116, 130};
constexpr Colour kBlack{0, 0, 0};
constexpr double kPreviewArrowPen = 3;

// Lives for one paint: it borrows the state and the cairo context and frees neither. crop is the
// selection in frame pixels while s.selection is in window pixels, so the two must not be mixed.
struct Painter {
  const OverlayState& s;
  cairo_t* cr;
  Colour accent, danger;
  Rect crop{};

  // Opacity runs from 0 to 255 and is scaled to cairo's 0 to 1: 51 gives 0.2.
  void dim(Rect r, int opacity) { fill_rect(cr, r, kBlack, opacity / 255.0); }

  // Four bands that never overlap, as a doubly covered area would come out darker. The top and
  // bottom bands take the full width, the side ones only the rows between: around {20, 30, 60, 70}
  // in a 100 x 100 window the left band is {0, 30, 20, 70}.
  void dim_around(Rect r) {
    const int w = s.width, h = s.height;
    dim({0, 0, w, r.top}, kDimOutside);
    dim({0, r.bottom, w, h}, kDimOutside);
    dim({0, r.top, r.left, r.bottom}, kDimOutside);
    dim({r.right, r.top, w, r.bottom}, kDimOutside);
  }

  void frame() {
    const auto& session = *s.session;
    const int stride = static_cast<int>(session.width) * 4;
    // Cairo uses the frame's bytes in place, without a copy, so they must outlive this surface.
    // The cast only satisfies the C signature; the surface serves as a source and is not drawn on.
    cairo_surface_t* src = cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(session.frame.data()),
                                                               CAIRO_FORMAT_RGB24, static_cast<int>(session.width),
                                                               static_cast<int>(session.height), stride);
    cairo_save(cr);
    // Maps frame pixels to window pixels: a frame 3840 wide in a window 1920 wide is scaled by
    // 0.5. The restore below ends this, so all other drawing is in window pixels.
    cairo_scale(cr, static_cast<double>(s.width) / session.width, static_cast<double>(s.height) / session.height);
    cairo_set_source_surface(cr, src, 0, 0);
    // The filter belongs to the current source pattern, so it has to be set after the source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_FAST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(src);
  }

  void hint_box() {
    const auto& l = s.session->labels;
    // The window's width less 32, held between 280 and 460: a window of 400 gives 368, one of 1920
    // gives 460.
    const int w = std::min(std::max(s.width - 32, 280), 460);
    const int x = (s.width - w) / 2;
    const Rect box{x, 24, x + w, 86};
    rounded_rect(cr, box, 16);
    set_colour(cr, kPanelFill);
    // Filling with preserve keeps the path, so the stroke below outlines the same shape.
    cairo_fill_preserve(cr);
    set_colour(cr, accent);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // A selection sign: four corner brackets, arms of 7 px.
    const int l0 = x + 18, t0 = 44, r0 = x + 40, b0 = 66, arm = 7;
    line(cr, {l0, t0}, {l0 + arm, t0}, 2, accent), line(cr, {l0, t0}, {l0, t0 + arm}, 2, accent);
    line(cr, {r0, t0}, {r0 - arm, t0}, 2, accent), line(cr, {r0, t0}, {r0, t0 + arm}, 2, accent);
    line(cr, {l0, b0}, {l0 + arm, b0}, 2, accent), line(cr, {l0, b0}, {l0, b0 - arm}, 2, accent);
    line(cr, {r0, b0}, {r0 - arm, b0}, 2, accent), line(cr, {r0, b0}, {r0, b0 - arm}, 2, accent);
    draw_label_text(cr, {x + 48, 31, x + w - 14, 55}, l.modeActive, 16, kWhite);
    draw_label_text(cr, {x + 48, 54, x + w - 14, 80}, l.hint, 13, kHintText);
  }

  Point to_window(int x, int y) const { return image_to_window(s, {x, y}); }

  // Shows a mark, stored in crop pixels, at its place in the window. in_progress matters only for
  // a mosaic, which gets an outline while it is being dragged.
  void preview(const Annotation& a, Colour colour, bool in_progress) {
    switch (a.kind) {
      case Annotation::Kind::Rect: {
        const Point p1 = to_window(a.x1, a.y1), p2 = to_window(a.x2, a.y2);
        stroke_rect(cr, {std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.x, p2.x), std::max(p1.y, p2.y)}, 2,
                    colour);
        break;
      }
      case Annotation::Kind::Arrow:
        draw_arrow(cr, to_window(a.x1, a.y1), to_window(a.x2, a.y2), colour, kPreviewArrowPen);
        break;
      case Annotation::Kind::Text:
        draw_text_at(cr, to_window(a.x1, a.y1), a.text, kAnnotationFont, a.size, colour);
        break;
      case Annotation::Kind::Mosaic: {
        // Clamping to the crop keeps the mosaic from reading pixels outside the selection.
        const int cw = crop.width(), ch = crop.height();
        const Rect area{std::clamp(std::min(a.x1, a.x2), 0, cw), std::clamp(std::min(a.y1, a.y2), 0, ch),
                        std::clamp(std::max(a.x1, a.x2), 0, cw), std::clamp(std::max(a.y1, a.y2), 0, ch)};
        const std::size_t stride = static_cast<std::size_t>(s.session->width) * 4;
        // Address of the crop's first pixel within the full frame; the stride stays that of the
        // frame, so area can be given in crop coordinates. With a frame 100 wide and a crop at
        // left 10, top 2, the offset is 2 * 400 + 40 = 840 bytes.
        const std::uint8_t* origin = s.session->frame.data() + crop.top * stride + crop.left * 4;
        mosaic_blocks(origin, stride, area, [&](Rect cell, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
          // Both corners are mapped, rather than one corner and a size, so cells that share an
          // edge still share it after rounding.
          const Point p1 = to_window(cell.left, cell.top), p2 = to_window(cell.right, cell.bottom);
          fill_rect(cr, {p1.x, p1.y, p2.x, p2.y}, {r, g, b});
        });
        if (in_progress) {
          const Point p1 = to_window(area.left, area.top), p2 = to_window(area.right, area.bottom);
          stroke_rect(cr, {p1.x, p1.y, p2.x, p2.y}, 2, accent);
        }
        break;
      }
    }
  }

  void annotation_box(const Annotation& a, bool handles) {
    const Rect b = annotation_bounds(a);
    const Point p1 = to_window(b.left, b.top), p2 = to_window(b.right, b.bottom);
    const Rect r{p1.x, p1.y, p2.x, p2.y};
    const double dash[] = {4, 2};
    // The save and restore keep the dash pattern from leaking into the solid strokes that follow.
    cairo_save(cr);
    cairo_set_dash(cr, dash, 2, 0);
    stroke_rect(cr, r, 1, accent);
    cairo_restore(cr);
    if (!handles) return;
    const int cx = r.left + r.width() / 2, cy = r.top + r.height() / 2;
    // Same order as the handle numbers that cursor_for_point switches on, from 0 at the top left
    // to 7 at the bottom right; keep the two in step.
    const Point spots[] = {{r.left, r.top},    {cx, r.top},    {r.right, r.top},    {r.left, cy},
                           {r.right, cy},      {r.left, r.bottom}, {cx, r.bottom}, {r.right, r.bottom}};
    for (const auto& p : spots) {
      const Rect h{p.x - 4, p.y - 4, p.x + 4, p.y + 4};
      fill_rect(cr, h, kWhite);
      stroke_rect(cr, h, 1, accent);
    }
  }

  void spinner() {
    const Rect& sel = s.selection;
    dim(sel, kDimBusy);
    const int cx = sel.left + std::max(sel.width(), 0) / 2;
    // Raised by 12 to leave room for the label, which starts 25 below the ring's centre.
    const int cy = sel.top + std::max(sel.height(), 0) / 2 - 12;
    for (int k = 0; k < 12; ++k) {
      // Twelve spokes, 30 degrees apart, each running from radius 9 to radius 15.
      const double t = k * std::numbers::pi / 6;
      const Point from{cx + round_half_away(9 * std::cos(t)), cy + round_half_away(9 * std::sin(t))};
      const Point to{cx + round_half_away(15 * std::cos(t)), cy + round_half_away(15 * std::sin(t))};
      // Lights three neighbouring spokes, starting at spinner_frame. Adding 12 keeps the remainder
      // from going negative for frames 0 to 11: frame 11 lights spokes 11, 0 and 1.
      const bool head = (k - s.spinner_frame + 12) % 12 < 3;
      line(cr, from, to, head ? 3 : 2, head ? accent : kSpinnerTail);
    }
    draw_label_text(cr, {sel.left + 12, cy + 25, sel.right - 12, cy + 55}, s.session->labels.recognizing, 15, kLight);
  }

  Colour button_fill(int id) const {
    switch (id) {
      case kButtonRect:
      case kButtonArrow:
      case kButtonText:
      case kButtonMosaic:
        // Relies on the tool values matching the button ids, as toolbar_action does.
        return static_cast<int>(s.tool) == id ? kActiveTool : kToolButton;
      case kButtonSave:
      case kButtonRecognizeText:
      case kButtonCreateTodo:
      case kButtonAddNote:
        return kActionButton;
      case kButtonCancel:
        return kCancelButton;
      case kButtonConfirm:
        return accent;
      default:
        return kToolButton;
    }
  }

  // Strokes are offsets from o, the button's top edge and the left edge of a column 18 wide. An id
  // without a case draws nothing.
  void icon(int id, Point o) {
    auto seg = [&](int x1, int y1, int x2, int y2) { line(cr, {o.x + x1, o.y + y1}, {o.x + x2, o.y + y2}, 2, kLight); };
    auto box = [&](int l, int t, int r, int b) { stroke_rect(cr, {o.x + l, o.y + t, o.x + r, o.y + b}, 2, kLight); };
    switch (id) {
      case kButtonRect:
        box(2, 10, 17, 23);
        break;
      case kButtonArrow:
        seg(2, 22, 15, 10), seg(9, 10, 15, 10), seg(15, 10, 15, 16);
        break;
      case kButtonText:
        seg(3, 10, 16, 10), seg(9, 10, 9, 23), seg(6, 23, 13, 23);
        break;
      case kButtonMosaic:
        for (const Rect r : {Rect{1, 8, 7, 14}, Rect{10, 8, 17, 14}, Rect{1, 17, 7, 24}, Rect{10, 17, 17, 24}})
          fill_rect(cr, {o.x + r.left, o.y + r.top, o.x + r.right, o.y + r.bottom}, kLight);
        break;
      case kButtonUndo:
        seg(2, 16, 7, 11), seg(2, 16, 7, 21), seg(3, 16, 10, 16), seg(10, 16, 15, 17), seg(15, 17, 12, 23);
        break;
      case kButtonSave:
        seg(9, 10, 9, 18), seg(6, 16, 9, 18), seg(9, 18, 12, 16), seg(4, 22, 14, 22);
        break;
      case kButtonSaveAs:
        // The white page goes down first so that the outline and details stay visible on top.
        fill_rect(cr, {o.x + 3, o.y + 10, o.x + 15, o.y + 23}, kWhite);
        box(3, 10, 15, 23);
        seg(7, 10, 7, 16), seg(7, 16, 11, 16), seg(11, 16, 11, 10);
        fill_rect(cr, {o.x + 7, o.y + 17, o.x + 11, o.y + 23}, kWhite);
        box(7, 17, 11, 23);
        seg(11, 9, 16, 9), seg(16, 9, 16, 14);
        break;
      case kButtonCancel:
        seg(4, 11, 14, 21), seg(14, 11, 4, 21);
        break;
      case kButtonConfirm:
        seg(3, 16, 7, 21), seg(7, 21, 15, 11);
        break;
      default:
        break;
    }
  }

  // Returns the panel's rectangle so that size_label can keep clear of it, or nothing when there
  // is no layout.
  std::optional<Rect> toolbar() {
    auto bar = toolbar_layout(s);
    if (!bar) return std::nullopt;
    rounded_rect(cr, bar->panel, 14);
    set_colour(cr, kPanelFill);
    cairo_fill_preserve(cr);
    set_colour(cr, kPanelBorder);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    line(cr, {bar->panel.left + 12, bar->panel.top + 65}, {bar->panel.right - 12, bar->panel.top + 65}, 1,
         kPanelBorder);
    for (const auto& b : bar->buttons) {
      rounded_rect(cr, b.rect, 10);
      set_colour(cr, button_fill(b.id));
      cairo_fill_preserve(cr);
      set_colour(cr, kBlack);  // the device context's default pen
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      // A range test, so these ids must stay consecutive. Such buttons show their label alone,
      // without an icon.
      if (b.id >= kButtonRecognizeText && b.id <= kButtonAddNote) {
        draw_label_text(cr, b.rect, b.label, 14, kLight);
        continue;
      }
      // Centres the 18 px icon column: a button 60 wide puts it 21 from the left edge.
      icon(b.id, {b.rect.left + (b.rect.width() - 18) / 2, b.rect.top});
      draw_label_text(cr, {b.rect.left + 4, b.rect.top + 27, b.rect.right - 4, b.rect.bottom}, b.label, 12, kLight);
    }
    return bar->panel;
  }

  void size_label(std::optional<Rect> panel) {
    const std::string text =
        std::to_string(crop.width()) + " \u00d7 " + std::to_string(crop.height()) + " px";
    // Counted in UTF-16 units, because the multiplication sign takes two bytes in UTF-8 but is one
    // character: "800 × 600 px" counts as 12.
    const int units = static_cast<int>(text::to_utf16(text).size());
    auto box = size_label_box(s, units);
    if (!box) return;
    Rect r = *box;
    if (panel && rects_overlap(r, *panel)) {
      const Rect& sel = s.selection;
      // If the panel begins above the selection's bottom edge, the label moves just inside the
      // selection's top; otherwise it goes above the selection, where 34 leaves a gap of 6 over
      // its height of 28.
      const int y2 = panel->top < sel.bottom ? sel.top + 8 : sel.top - 34;
      // The new place must leave 8 px to the window's top and bottom, or the label goes to the
      // left of the panel instead.
      if (8 <= y2 && y2 + 28 <= s.height - 8) {
        r = {r.left, y2, r.right, y2 + 28};
      } else {
        const int w = r.width();
        // The inner max keeps the upper bound from falling below 8, which std::clamp requires,
        // when the window is narrower than the label needs.
        const int x = std::clamp(panel->left - w - 8, 8, std::max(s.width - 8 - w, 8));
        r = {x, r.top, x + w, r.bottom};
      }
    }
    rounded_rect(cr, r, 8);
    set_colour(cr, kPanelFill);
    cairo_fill_preserve(cr);
    set_colour(cr, kPanelBorder);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    draw_label_text(cr, r, text, 13, kWhite);
  }

  void selection_case() {
    const Rect& sel = s.selection;
    dim_around(sel);
    stroke_rect(cr, sel, 2, accent);
    for (std::size_t i = 0; i < s.annotations.size(); ++i) {
      // The open edit box already shows this text, so painting the mark too would double it.
      if (s.edit.open && s.edit.editing == i) continue;
      preview(s.annotations[i], danger, false);
    }
    if (s.drawing) preview(*s.drawing, s.drawing->kind == Annotation::Kind::Mosaic ? accent : danger, true);
    // Guards against an index past the end of the list before it is used.
    const auto valid = [&](std::optional<std::size_t> i) { return i && *i < s.annotations.size(); };
    // Handles appear only with no tool active, the same condition under which on_mouse_down lets
    // them be grabbed.
    if (valid(s.selected_annotation)) annotation_box(s.annotations[*s.selected_annotation], s.tool == OverlayTool::None);
    if (valid(s.hovered_annotation) && s.hovered_annotation != s.selected_annotation) {
      annotation_box(s.annotations[*s.hovered_annotation], false);
    }
    std::optional<Rect> panel;
    // Busy replaces the toolbar with the spinner; during a selection drag neither is drawn, and
    // the label then has no panel to avoid.
    if (s.busy) {
      spinner();
    } else if (!s.selecting) {
      panel = toolbar();
    }
    if (crop.width() > 0 && crop.height() > 0) size_label(panel);
  }
};

}  // namespace

std::optional<Rect> size_label_box(const OverlayState& s, int units) {
  auto crop = selection_in_image(s);
  if (!crop || crop->width() <= 0 || crop->height() <= 0) return std::nullopt;
  // 8 px per unit plus 20, at least 104: 12 units give 116, 10 units give 104.
  const int J = std::max(8 * units + 20, 104);
  const Rect& sel = s.selection;
  // Right of the selection if the label fits with an 8 px margin, else inside its right edge. In a
  // window 1920 wide with the selection ending at 1900, a width of 116 would need 2022, so x
  // becomes 1900 - 116 - 8 = 1776.
  const int x = sel.right + J + 6 <= s.width - 8 ? sel.right + 6
                                                  : std::clamp(sel.right - J - 8, 8, std::max(s.width - 8 - J, 8));
  // Lines up with the selection's bottom edge; 36 is the label's height of 28 plus the 8 px
  // margin.
  const int y = std::clamp(sel.bottom - 28, 8, std::max(s.height - 36, 8));
  return Rect{x, y, x + J, y + 28};
}

std::shared_ptr<const platform::SurfaceImage> paint_overlay(const OverlayState& s) {
  // Gives no image without a session or with an empty window or frame; a frame size of zero would
  // also divide by zero in frame().
  if (!s.session || s.width <= 0 || s.height <= 0 || s.session->width == 0 || s.session->height == 0) return nullptr;
  auto bytes = image_bytes(s.width, s.height);
  if (!bytes) return nullptr;
  auto image = std::make_shared<platform::SurfaceImage>();
  image->width = s.width, image->height = s.height;
  image->bgrx.assign(*bytes, 0);
  // Cairo draws straight into the image's vector, so it must not be resized or moved from until
  // the surface is destroyed.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(image->bgrx.data(), CAIRO_FORMAT_RGB24, s.width,
                                                                 s.height, s.width * 4);
  cairo_t* cr = cairo_create(surface);
  // Without a selection the crop falls back to an empty rectangle, and selection_case then leaves
  // out the size label.
  Painter p{s, cr, colour_of(s.session->labels.accentRgb), colour_of(s.session->labels.dangerRgb),
            selection_in_image(s).value_or(Rect{})};
  p.frame();
  if (!s.has_selection && !s.hovered_window) {
    p.dim({0, 0, s.width, s.height}, kDimChoosing);
    stroke_rect(cr, {1, 1, s.width - 1, s.height - 1}, 2, p.accent);
    p.hint_box();
  } else if (!s.has_selection) {
    p.dim_around(*s.hovered_window);
    stroke_rect(cr, *s.hovered_window, 2, p.accent);
  } else {
    p.selection_case();
  }
  cairo_destroy(cr);
  // Flushing completes any pending drawing before the bytes are read directly; the surface goes
  // before the image is handed out.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return image;
}

}  // namespace norlet::native_screenshot
