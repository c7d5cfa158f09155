// Models and character list compiled into the program.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "recognition/errors.h"

namespace norlet::recognition {

std::span<const std::uint8_t> embedded_detection_model();
std::span<const std::uint8_t> embedded_recognition_model();
std::span<const std::uint8_t> embedded_orientation_model();
std::string_view embedded_charset_list();

struct OcrEngineHolder;

// This recognition model reads the gaps between Latin words only when a line's
// box reaches well past the glyphs; at the tighter ratio it runs words together.
inline constexpr float kEmbeddedUnclipRatio = 2.0f;
// On CPU one line per run is faster than padding lines to a shared width.
inline constexpr std::size_t kEmbeddedBatchSize = 1;

// The engine holder of this program: both embedded models on 4 CPU threads
// with the options tuned for them, and the embedded character list.
std::expected<OcrEngineHolder, OcrError> build_embedded_engine_holder();

}  // namespace norlet::recognition
