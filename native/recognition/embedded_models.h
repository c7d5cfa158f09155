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
// The recognition model reads a line best with a margin of background around
// its glyphs. The unclip ratio sets the margin above and below (growing the
// boxes less upwards and downwards than sideways read worse: 50 of 62 UI
// pieces at 0.8 of that growth); this padding, which pushes the corners out
// along their diagonals, mostly widens the ends. On the rendered UI screens
// padding 5 read 55 of 62 pieces exactly (98.76% of characters), 8 56, 10 52,
// 12 to 18 56 to 58 (99.2 to 99.6%), 20 55 and 25 48, where check boxes and
// neighbouring cells come into the line. 15 reads 58 (99.43%): "Settings",
// "ERROR", "2 TB" and the spaces between CJK and digits that 5 ran together
// come right, one "Shift" becomes "shift". The plain set reads fully at 8 to 20.
inline constexpr std::uint32_t kEmbeddedLinePadding = 15;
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
