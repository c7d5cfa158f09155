/*
 * Copies the selected part of the captured frame, replays the annotations onto that copy and turns
 * it into opaque RGBA; the session's own frame is only read. Annotations are kept in pixels of the
 * crop, so they are drawn at their stored coordinates without scaling. They are drawn in list
 * order, so a mosaic also covers what came before it, while later ones stay sharp on top.
 */
#include "native_screenshot/compose.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "native_screenshot/overlay_draw.h"
#include "native_screenshot/overlay_geometry.h"

namespace norlet::native_screenshot {
namespace {

constexpr double kComposedArrowPen = 4;
constexpr double kRectPen = 2;

void draw_composed(cairo_t* cr, cairo_surface_t* surface, std::uint8_t* pixels, std::size_t stride, int cw, int ch,
                   const Annotation& a, Colour danger) {
  switch (a.kind) {
    case Annotation::Kind::Rect:
      stroke_rect(cr, {std::min(a.x1, a.x2), std::min(a.y1, a.y2), std::max(a.x1, a.x2), std::max(a.y1, a.y2)},
                  kRectPen, danger);
      break;
    case Annotation::Kind::Arrow:
      draw_arrow(cr, {a.x1, a.y1}, {a.x2, a.y2}, danger, kComposedArrowPen);
      break;
    case Annotation::Kind::Text:
      draw_text_at(cr, {a.x1, a.y1}, a.text, kAnnotationFont, a.size, danger);
      break;
    case Annotation::Kind::Mosaic: {
      // The mosaic reads and writes the memory directly, so cairo must first finish its pending
      // drawing; the mark_dirty afterwards tells it that the pixels changed behind its back.
      cairo_surface_flush(surface);
      // Clamped to the crop because the loops below index raw memory without a further check.
      const Rect area{std::clamp(std::min(a.x1, a.x2), 0, cw), std::clamp(std::min(a.y1, a.y2), 0, ch),
                      std::clamp(std::max(a.x1, a.x2), 0, cw), std::clamp(std::max(a.y1, a.y2), 0, ch)};
      // Each cell is averaged completely before it is overwritten, and cells do not overlap, so
      // working in place does not disturb later means.
      mosaic_blocks(pixels, stride, area, [&](Rect cell, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        for (int y = cell.top; y < cell.bottom; ++y) {
          std::uint8_t* p = pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(cell.left) * 4;
          for (int x = cell.left; x < cell.right; ++x, p += 4) p[0] = b, p[1] = g, p[2] = r;
        }
      });
      cairo_surface_mark_dirty(surface);
      break;
    }
  }
}

}  // namespace

std::optional<std::size_t> image_bytes(std::uint64_t width, std::uint64_t height) {
  constexpr auto kMax = std::numeric_limits<std::size_t>::max();
  // Divides instead of multiplying so that the check itself cannot overflow; a zero width skips
  // the division and gives 0 bytes.
  if (width != 0 && height > kMax / 4 / width) return std::nullopt;
  return static_cast<std::size_t>(width * height * 4);
}

std::optional<CapturedImage> compose_selection_image(const OverlayState& s) {
  auto crop = selection_in_image(s);
  // Also turns away an inverted crop, whose negative sizes would become huge once cast to
  // unsigned.
  if (!crop || crop->width() < 2 || crop->height() < 2) return std::nullopt;
  const int cw = crop->width(), ch = crop->height();
  auto bytes = image_bytes(cw, ch);
  if (!bytes) return std::nullopt;
  const std::size_t stride = static_cast<std::size_t>(cw) * 4;
  const std::size_t frame_stride = static_cast<std::size_t>(s.session->width) * 4;
  std::vector<std::uint8_t> pixels(*bytes);
  for (int y = 0; y < ch; ++y) {
    std::memcpy(&pixels[y * stride], &s.session->frame[(crop->top + y) * frame_stride + crop->left * 4], stride);
  }
  if (!s.annotations.empty()) {
    // The surface borrows the vector's memory, so it has to be destroyed before the pixels are
    // moved out.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_RGB24, cw, ch, static_cast<int>(stride));
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      cairo_t* cr = cairo_create(surface);
      const Colour danger = colour_of(s.session->labels.dangerRgb);
      for (const auto& a : s.annotations) draw_composed(cr, surface, pixels.data(), stride, cw, ch, a, danger);
      cairo_destroy(cr);
      cairo_surface_flush(surface);
    }
    cairo_surface_destroy(surface);
  }
  // Blue, green, red, x in place to red, green, blue, 255.
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    std::swap(pixels[i], pixels[i + 2]);
    pixels[i + 3] = 255;
  }
  return CapturedImage{std::move(pixels), static_cast<std::uint32_t>(cw), static_cast<std::uint32_t>(ch)};
}

}  // namespace norlet::native_screenshot
