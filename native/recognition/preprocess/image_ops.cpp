/*
 * Converts images to packed 8-bit RGB and turns them on that copy, so the turning loop deals with
 * a single pixel layout.
 */
#include "recognition/preprocess/image_ops.h"

#include <algorithm>
#include <cmath>

namespace norlet::recognition {

std::uint32_t round_to_u32(double value) {
  // Written as a negation so that NaN also gives 0.
  if (!(value > 0)) return 0;
  double r = std::round(value);
  // Converting a double beyond the u32 range is undefined, so the limit comes before the cast.
  if (r >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

Image to_rgb(const Image& image) {
  Image out{image.width, image.height, PixelFormat::Rgb8, {}};
  std::size_t n = std::size_t{image.width} * image.height;
  out.pixels.assign(n * 3, 0);
  const std::uint32_t ch = channel_count(image.format);
  // Counts whole pixels only: a 2x2 RGB image with 7 bytes has 7 / 3 = 2, and the other two stay
  // black.
  std::size_t available = std::min(n, image.pixels.size() / ch);
  if (image.format == PixelFormat::Rgb8) {
    std::copy_n(image.pixels.begin(), available * 3, out.pixels.begin());
    return out;
  }
  for (std::size_t i = 0; i < available; ++i) {
    const std::uint8_t* p = &image.pixels[i * ch];
    std::uint8_t* q = &out.pixels[i * 3];
    if (ch == 1) {
      q[0] = q[1] = q[2] = p[0];
    } else {
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
    }
  }
  return out;
}

Image turn_image(const Image& image, Turn turn) {
  Image rgb = to_rgb(image);
  const std::uint32_t w = rgb.width, h = rgb.height;
  Image out{turn == Turn::Half ? w : h, turn == Turn::Half ? h : w, PixelFormat::Rgb8, {}};
  out.pixels.resize(rgb.pixels.size());
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t nx, ny;
      switch (turn) {
        case Turn::CounterClockwise90: nx = y; ny = w - 1 - x; break;  // top-right becomes top-left
        case Turn::Half: nx = w - 1 - x; ny = h - 1 - y; break;
        // For a 3x2 image, (0, 0) goes to (1, 0) of the 2x3 result.
        case Turn::Clockwise90: default: nx = h - 1 - y; ny = x; break;  // top-left becomes top-right
      }
      const std::uint8_t* p = &rgb.pixels[(std::size_t{y} * w + x) * 3];
      // Rows are stepped by the output's width, which is the source height after a quarter turn.
      std::uint8_t* q = &out.pixels[(std::size_t{ny} * out.width + nx) * 3];
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
    }
  }
  return out;
}

}  // namespace norlet::recognition
