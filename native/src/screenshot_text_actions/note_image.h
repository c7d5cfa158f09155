#pragma once
// The selection as a note attachment: at most 2048 px on its longest side, a
// JPEG of at most 1,500,000 bytes, as a data URL.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "core/screenshot_text.h"
#include "screenshot_text_actions/resample.h"

namespace norlet::screenshot_text_actions {

inline constexpr std::uint32_t kNoteMaxSide = 2048;
inline constexpr std::uint32_t kNoteMinSide = 640;
inline constexpr std::size_t kNoteByteLimit = 1'500'000;
inline constexpr int kNoteQualities[] = {85, 70, 55};
inline constexpr double kNoteShrink = 0.8;

struct RgbImage {
  std::vector<std::uint8_t> rgb;
  std::uint32_t width = 0, height = 0;
};

// Baseline JPEG of the image at a quality 1..100 (clamped) on the standard tables.
using JpegEncoder = std::function<std::expected<std::vector<std::uint8_t>, std::string>(const RgbImage&, int quality)>;
std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const RgbImage& image, int quality);

RgbImage to_rgb(const CapturedImage& image);

// "data:image/jpeg;base64,..." or the failure text.
std::expected<std::string, std::string> prepare_note_image(const CapturedImage& image,
                                                           const JpegEncoder& encoder = encode_jpeg);

}  // namespace norlet::screenshot_text_actions
