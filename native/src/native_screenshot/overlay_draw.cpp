/*
 * Draws the basic shapes, text and mosaic averages on a cairo context or raw pixels handed in by
 * the caller. The shape helpers set their own colour and pen but leave them set on the context, so
 * a caller cannot count on its earlier settings. Both text functions build their pango layout
 * through one helper and release it themselves. The mosaic code only computes averages and leaves
 * the painting to a callback.
 */
#include "native_screenshot/overlay_draw.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "native_screenshot/overlay_geometry.h"

namespace norlet::native_screenshot {

Colour colour_of(const Rgb& rgb) { return {rgb[0], rgb[1], rgb[2]}; }

void set_colour(cairo_t* cr, Colour c, double alpha) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

// Pens are centred on the pixel edges the way a GDI pen of that width runs
// inside the rectangle's outline.
void stroke_rect(cairo_t* cr, Rect r, double pen, Colour c) {
  set_colour(cr, c);
  cairo_set_line_width(cr, pen);
  // Moving the path in by half a pen keeps the stroke inside the rectangle: with a pen of 2 and
  // edges at 10 and 50, the path runs at 11 and 49 and the ink covers 10 to 12 and 48 to 50. A
  // rectangle thinner than the pen gets size 0, not a negative one.
  cairo_rectangle(cr, r.left + pen / 2, r.top + pen / 2, std::max(r.width() - pen, 0.0),
                  std::max(r.height() - pen, 0.0));
  cairo_stroke(cr);
}

void fill_rect(cairo_t* cr, Rect r, Colour c, double alpha) {
  if (r.empty()) return;
  set_colour(cr, c, alpha);
  cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
  cairo_fill(cr);
}

void line(cairo_t* cr, Point a, Point b, double pen, Colour c) {
  set_colour(cr, c);
  cairo_set_line_width(cr, pen);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Half a pixel moves the ends to pixel centres; with round caps, a line whose ends coincide
  // still shows as a dot.
  cairo_move_to(cr, a.x + 0.5, a.y + 0.5);
  cairo_line_to(cr, b.x + 0.5, b.y + 0.5);
  cairo_stroke(cr);
}

// Only builds the path; the caller fills or strokes it. `corner` is the full width of the corner's
// ellipse, so the radius is half of it, limited to half of each side: a corner of 16 on a 100 x 10
// rectangle gives min(8, 50, 5) = 5.
void rounded_rect(cairo_t* cr, Rect r, double corner) {
  const double rad = std::min({corner / 2, r.width() / 2.0, r.height() / 2.0});
  const double l = r.left, t = r.top, rt = r.right, b = r.bottom;
  // Without a new sub-path, cairo would join the current point to the first arc with a stray line.
  cairo_new_sub_path(cr);
  cairo_arc(cr, rt - rad, t + rad, rad, -G_PI / 2, 0);
  cairo_arc(cr, rt - rad, b - rad, rad, 0, G_PI / 2);
  cairo_arc(cr, l + rad, b - rad, rad, G_PI / 2, G_PI);
  cairo_arc(cr, l + rad, t + rad, rad, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

void draw_arrow(cairo_t* cr, Point tail, Point head, Colour c, double pen) {
  line(cr, tail, head, pen, c);
  const auto corners = arrow_head(tail, head);
  set_colour(cr, c);
  cairo_set_line_width(cr, pen);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_move_to(cr, head.x + 0.5, head.y + 0.5);
  cairo_line_to(cr, corners[0].x + 0.5, corners[0].y + 0.5);
  cairo_line_to(cr, corners[1].x + 0.5, corners[1].y + 0.5);
  cairo_close_path(cr);
  // Keeps the path after filling so that the stroke can outline the same triangle.
  cairo_fill_preserve(cr);
  cairo_stroke(cr);
}

namespace {
// The caller owns the returned layout and must unref it. The absolute size makes the height count
// in drawing units rather than points, and single-paragraph mode stops a line break in the text
// from starting a new line.
PangoLayout* text_layout(cairo_t* cr, const std::string& text, const char* family, int pixel_height) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family);
  pango_font_description_set_weight(font, PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(font, std::max(pixel_height, 1) * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  return layout;
}
}  // namespace

void draw_text_at(cairo_t* cr, Point top_left, const std::string& text, const char* family, int pixel_height,
                  Colour c) {
  if (text.empty()) return;
  PangoLayout* layout = text_layout(cr, text, family, pixel_height);
  set_colour(cr, c);
  cairo_move_to(cr, top_left.x, top_left.y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

void draw_label_text(cairo_t* cr, Rect r, const std::string& text, int pixel_height, Colour c) {
  if (text.empty()) return;
  PangoLayout* layout = text_layout(cr, text, kLabelFont, pixel_height);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  cairo_save(cr);
  cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
  cairo_clip(cr);
  set_colour(cr, c);
  // A text of width 40 in a rectangle of width 54 starts 7 from the left. One that is too wide
  // gets a negative offset and is clipped equally on both sides; the restore lifts that clip
  // again.
  cairo_move_to(cr, r.left + (r.width() - w) / 2.0, r.top + (r.height() - h) / 2.0);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

void mosaic_blocks(const std::uint8_t* origin, std::size_t stride, Rect area,
                   const std::function<void(Rect, std::uint8_t, std::uint8_t, std::uint8_t)>& block) {
  for (int by = area.top; by < area.bottom; by += kMosaicBlock) {
    for (int bx = area.left; bx < area.right; bx += kMosaicBlock) {
      // Cells at the right and bottom edges are cut to the area: a width of 30 gives cells of 14,
      // 14 and 2. The loop conditions leave at least one pixel in each cell, so the division by
      // `n` is defined.
      const Rect cell{bx, by, std::min(bx + kMosaicBlock, area.right), std::min(by + kMosaicBlock, area.bottom)};
      std::uint64_t sum[3] = {0, 0, 0};
      for (int y = cell.top; y < cell.bottom; ++y) {
        const std::uint8_t* p = origin + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(cell.left) * 4;
        for (int x = cell.left; x < cell.right; ++x, p += 4) sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
      }
      const std::uint64_t n = static_cast<std::uint64_t>(cell.width()) * cell.height();
      block(cell, static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
            static_cast<std::uint8_t>(sum[2] / n));
    }
  }
}

}  // namespace norlet::native_screenshot
