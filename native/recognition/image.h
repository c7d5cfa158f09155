// An image in memory as the recognition engine takes it.
#pragma once

#include <cstdint>
#include <vector>

namespace norlet::recognition {

enum class PixelFormat { Gray8, Rgb8, Rgba8 };

inline constexpr std::uint32_t channel_count(PixelFormat f) {
  return f == PixelFormat::Gray8 ? 1 : f == PixelFormat::Rgb8 ? 3 : 4;
}

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelFormat format = PixelFormat::Rgba8;
  std::vector<std::uint8_t> pixels;  // rows top to bottom, no row padding

  std::size_t expected_size() const {
    return std::size_t{width} * height * channel_count(format);
  }
};

}  // namespace norlet::recognition
