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

// This recognition model reads the gaps between words only when a line's box
// reaches well past the glyphs; at tighter ratios it runs words together. On
// the rendered UI screens 1.5 read 43 of 62 pieces exactly, 2.0 47 and 2.5 50
// (3.0 breaks boxes apart: 77% of characters); the plain pages read fully at
// 2.0 and 2.5.
inline constexpr float kEmbeddedUnclipRatio = 2.5f;
// One line per run: even with lines of similar width sharing a batch, runs of
// 8 took about twice as long on this CPU provider as single lines.
inline constexpr std::size_t kEmbeddedBatchSize = 1;

// The recognition model learnt lines 48 high and at least 320 wide, shorter
// ones padded on the right; given a short word at its own width it runs
// digits and units together. Padded to 320, the rendered UI screens read 55
// of 62 pieces exactly instead of 54 ("3 pcs" no longer "3pcs"), 98.76% of
// characters instead of 98.64%, with no piece lost; the plain set reads fully
// either way.
inline constexpr std::uint32_t kEmbeddedMinLineWidth = 320;

// Detection inputs of at most this many pixels (the tensor's width x height)
// run on the two-thread detection engine, larger ones on four threads.
inline constexpr std::size_t kEmbeddedSmallDetectionPixels = 300'000;

// The engine holder of this program: both embedded models on 4 CPU threads
// with the options tuned for them, and the embedded character list.
std::expected<OcrEngineHolder, OcrError> build_embedded_engine_holder();

}  // namespace norlet::recognition
