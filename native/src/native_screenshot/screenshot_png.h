#pragma once
// PNG bytes of a composed selection: 8-bit RGBA, fast compression, adaptive filtering.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "native_screenshot/overlay_types.h"

namespace norlet::native_screenshot {

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const CapturedImage& image);

// Standard base64 with padding.
std::string base64(const std::vector<std::uint8_t>& bytes);

}  // namespace norlet::native_screenshot
