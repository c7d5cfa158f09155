// Pixel-level operations shared by detection, line crops and orientation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "recognition/image.h"

namespace norlet::recognition {

// 8-bit RGB copy of any image; alpha is dropped, grey is spread to three channels.
// Pixels missing from a short buffer come out black.
Image to_rgb(const Image& image);

// Separable Lanczos3 resampling of an RGB or RGBA image (other formats are
// converted to RGB first). Any side of 0 gives a zero image of the new size.
Image lanczos3_resize(const Image& image, std::uint32_t width, std::uint32_t height);

// Three float planes that receive v * scale[c] + shift[c] for each 8-bit
// colour value v, row y of plane c starting at planes[c] + y * row_stride.
struct NormalizedPlanes {
  std::array<float*, 3> planes;
  std::size_t row_stride;
  std::array<float, 3> scale;
  std::array<float, 3> shift;
};

// The Lanczos3 resampling of an RGB or RGBA image, written straight into
// normalised planes: the same 8-bit values lanczos3_resize gives, without the
// resized image in between. False (nothing written) for a grey image, a short
// buffer or any side of 0.
bool lanczos3_resize_normalized(const Image& image, std::uint32_t width, std::uint32_t height,
                                const NormalizedPlanes& out);

// Quarter and half turns of an image, converted to RGB first.
enum class Turn { CounterClockwise90, Half, Clockwise90 };
Image turn_image(const Image& image, Turn turn);

// round() with halves away from zero, limited to the u32 range.
std::uint32_t round_to_u32(double value);

}  // namespace norlet::recognition
