#pragma once
// Separable resampling of 8-bit RGBA images.
#include <cstdint>
#include <expected>
#include <string>

#include "core/screenshot_text.h"

namespace norlet::screenshot_text_actions {

// Resampling (and the encoders after it) refuse anything larger; a selection
// of one monitor is far below it.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

enum class Filter { Lanczos3, Triangle };

std::expected<CapturedImage, std::string> resample(const CapturedImage& image, std::uint32_t width,
                                                   std::uint32_t height, Filter filter);
inline std::expected<CapturedImage, std::string> lanczos_resize(const CapturedImage& image, std::uint32_t width,
                                                                std::uint32_t height) {
  return resample(image, width, height, Filter::Lanczos3);
}
// round(factor x side), at least 1.
std::uint32_t scaled_side(double factor, std::uint32_t side);

}  // namespace norlet::screenshot_text_actions
