#pragma once
// The selection as an image: the crop of the frame with the annotations
// drawn in. A mosaic keeps only its block means, no original pixel.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "native_screenshot/overlay_types.h"

namespace norlet::native_screenshot {

// Bytes of a 4-byte image, or nothing when width x height x 4 overflows.
std::optional<std::size_t> image_bytes(std::uint64_t width, std::uint64_t height);

// Nothing without a session or a crop, or when the crop is under 2 x 2.
std::optional<CapturedImage> compose_selection_image(const OverlayState& s);

}  // namespace norlet::native_screenshot
