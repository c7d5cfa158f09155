#pragma once
// Drawing helpers shared by the on-screen paint and the composed image:
// cairo on 32-bit image surfaces (blue, green, red, x in memory), pango for text.
#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>

#include "native_screenshot/overlay_types.h"

namespace norlet::native_screenshot {

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
};
Colour colour_of(const Rgb& rgb);
void set_colour(cairo_t* cr, Colour c, double alpha = 1.0);

void stroke_rect(cairo_t* cr, Rect r, double pen, Colour c);
void fill_rect(cairo_t* cr, Rect r, Colour c, double alpha = 1.0);
void line(cairo_t* cr, Point a, Point b, double pen, Colour c);
void rounded_rect(cairo_t* cr, Rect r, double corner);

// The line, then the head filled and outlined in the same colour.
void draw_arrow(cairo_t* cr, Point tail, Point head, Colour c, double pen);

// One line of text with its top-left at the point.
void draw_text_at(cairo_t* cr, Point top_left, const std::string& text, const char* family, int pixel_height,
                  Colour c);
// One line centred in the rectangle; empty texts draw nothing.
void draw_label_text(cairo_t* cr, Rect r, const std::string& text, int pixel_height, Colour c);

inline constexpr const char* kLabelFont = "Segoe UI";
inline constexpr const char* kAnnotationFont = "SimSun";
inline constexpr int kMosaicBlock = 14;

// Covers `area` (pixels of a 4-byte blue, green, red, x image starting at
// `origin` with `stride` bytes a row) with 14 x 14 blocks from its top-left;
// hands every block and its floor means to `block`.
void mosaic_blocks(const std::uint8_t* origin, std::size_t stride, Rect area,
                   const std::function<void(Rect block, std::uint8_t b, std::uint8_t g, std::uint8_t r)>& block);

}  // namespace norlet::native_screenshot
