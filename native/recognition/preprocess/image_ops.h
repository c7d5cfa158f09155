// Pixel-level operations shared by detection, line crops and orientation.
#pragma once

#include <cstdint>

#include "recognition/image.h"

namespace norlet::recognition {

// 8-bit RGB copy of any image; alpha is dropped, grey is spread to three channels.
// Pixels missing from a short buffer come out black.
Image to_rgb(const Image& image);

// Separable Lanczos3 resampling of an RGB or RGBA image (other formats are
// converted to RGB first). Any side of 0 gives a zero image of the new size.
Image lanczos3_resize(const Image& image, std::uint32_t width, std::uint32_t height);

// Quarter and half turns of an image, converted to RGB first.
enum class Turn { CounterClockwise90, Half, Clockwise90 };
Image turn_image(const Image& image, Turn turn);

// round() with halves away from zero, limited to the u32 range.
std::uint32_t round_to_u32(double value);

}  // namespace norlet::recognition
