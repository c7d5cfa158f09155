// Models and character list compiled into the program.
#pragma once

#include <cstddef>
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

// The box a line comes back with is the text's own: detected at this ratio
// and padded by kEmbeddedLinePadding, boxes of 11-13 px text are 1.69 times
// the text's height (median, web-rendered screens' tuning part; 3.38 times
// at a ratio of 2.5 and a padding of 15), and the rows of a dense list, 20-34
// px apart, keep boxes of their own (1 box over two rows instead of 356).
// Lower ratios give smaller boxes (1.61 times at 1.2, 1.57 at 1.1; rows
// joined 97.23% and 97.28% against 97.24%) but read a little less on the
// held-out part (rows joined 97.59% and 97.67% against 97.71%), and at 1.15
// and below the boxes of 26-32 px Chinese lines lose the top row of their
// glyphs' ink. The ratio and padding only shape the returned box; the
// recogniser reads a wider region (below). 5 is the padding callers are given.
inline constexpr float kEmbeddedUnclipRatio = 1.3f;
inline constexpr std::uint32_t kEmbeddedLinePadding = 5;
// What detection decides from its boxes (whether and where a screen is
// detected again at full size, which large text of the scaled pass stays,
// the order) it decides from boxes grown at this ratio, the one the settings
// below were chosen at, whatever the returned box's. Decided from boxes
// grown at 1.0, a calendar's digits came from other regions and the page
// voted upside down (its pieces 5% instead of 95%).
inline constexpr float kEmbeddedRegionUnclipRatio = 1.3f;

// The recogniser reads the region detection gives at this ratio. This
// recognition model reads the gaps between words only when the region
// reaches well past the glyphs; at tighter ratios it runs words together. On
// the developers' rendered UI screens 1.5 read 43 of 62 pieces exactly, 2.0
// 47 and 2.5 50 (3.0 breaks boxes apart: 77% of characters).
inline constexpr float kEmbeddedReadUnclipRatio = 2.5f;
// Around that region the recogniser reads a margin that follows the text's
// size, as shares of the region's height: above and below, and at both ends.
// The ends are where a line loses characters, and where an icon beside the
// text comes into the line (a clock read as "¥", a radio button as "）"):
// the developers' UI screens read 50 of 62 pieces exactly at 0.6, 51 at 0.4
// and 53 at 0.3 (58 with 15 px of padding, which spaced "3 pcs" and "2 TB").
// Above and below, nothing more: a taller region makes the glyphs smaller (a
// fixed 15 px there shrank 11-13 px text until a glyph got about one step).
inline constexpr float kEmbeddedReadMargin = 0.0f;
inline constexpr float kEmbeddedReadEndMargin = 0.3f;

// A screenshot scaled down for detection whose median box is this low in the
// scaled image (small text, a few pixels high there) is detected again at
// full size, in strips across its width (12 px code on a 2560 px screen is
// under 5 px high in the scaled image).
inline constexpr float kEmbeddedFineDetectionBelow = 16.0f;
// Detected again only around the boxes of the scaled pass (and the specks
// too small for a box), each grown by twice its height above and below and by
// three times it at both ends, unless that covers more than half the screen.
// The 1080p screen's eight lines read in 124-135 ms on four pinned threads
// instead of 240-247 with the whole screen detected again (load 9 on 8
// cores; at 15-34, 290-730 ms against 600-1,380). Reaching one height at
// the ends lost lone calendar digits (a 1280x800 calendar's pieces 82%
// instead of 95%);
// regions over most of a dense screen cut more lines at their edges than
// the strips do (tuning part, rows joined: 94.97% always in regions, 95.19%
// whole above half the screen, 95.12% above 0.3). Grown by two heights
// above and below: a key the scaled pass missed (most of a 14 px keypad at
// 125 %) is found only when the region of a key it found reaches it (at
// three, a settings row lost the space in "59.2 kg").
inline constexpr float kEmbeddedFineMargin = 2.0f;
inline constexpr float kEmbeddedFineEndMargin = 3.0f;
// The smallest detected region kept as a box, in map pixels: at 16, a 14 px
// keypad's "C" key was lost.
inline constexpr std::uint32_t kEmbeddedMinBoxArea = 4;
inline constexpr float kEmbeddedFineMost = 0.5f;
// A scaled pass with fewer boxes than this is a sparse screen (a keypad),
// detected whole at full size. Real-program set, tuning part, rows joined:
// 94.04% with none, 94.37% at 8, 12 and 16, 93.98% at 20 (a form of 15
// boxes cut at its regions' edges); the UI set's tuning part reads the same.
// At 12 the benchmark's 1080p screen is detected whole, in twice the time.
inline constexpr std::size_t kEmbeddedFineWholeBelow = 8;
// An image scaled down by little is detected at its own size: a dialog of
// 1056 pixels at scale 2, scaled to 960, lost its one line of text to
// noise. Real-program set, tuning part, rows joined: 94.70% with none,
// 95.29% up to 1100 and 1200, 94.87% up to 1300; the UI set's tuning part
// 97.39% and 97.37% (up to 1200).
inline constexpr std::uint32_t kEmbeddedFullSizeUpTo = 1200;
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

// Where Chinese and Latin text meet, the model often reads no space even when
// one is set; a blank run of this many steps before or after a letter, one
// more beside a digit, reads as one (tuning part, pieces: 96.39% with none,
// 96.46% at 4; rows joined 96.56%, 96.63%). Digits at 4 as well read 96.55%
// and 96.67% but spaced "第 1项" in the 30-line page; letters alone at 4,
// 96.43% and 96.59%.
inline constexpr std::uint32_t kEmbeddedScriptSpaceSteps = 4;

// With the line's pixels, the blank between an ideograph and an ASCII
// character reads as a space from this share of the glyphs' height on,
// between two ideographs from the second share on, between two ASCII
// characters from the third (a terminal's spaces; a proportional font's sit
// closer and are the model's to read). Real-program set, tuning part, rows
// joined: 86.87% with none, 92.42% at 0.25, 0.35, 0.6; 92.67% at 0.2;
// 92.53% at 0.42 between ideographs, 92.92% at 0.5 (0.45 kept, between
// the two); between ASCII characters 91.78% with none, 92.15% at 0.45,
// 92.17% at 0.75.
inline constexpr float kEmbeddedSpaceGap = 0.2f;
inline constexpr float kEmbeddedIdeographSpaceGap = 0.45f;
inline constexpr float kEmbeddedLatinSpaceGap = 0.6f;
// Between a masking star and the next character: a group of stars sits a
// tenth to a fifth of the digits' height apart, groups a third.
inline constexpr float kEmbeddedMaskSpaceGap = 0.3f;

// Masking dots are read from their shapes, not from the model's low-scored
// stops and signs: scored as a sure reading, above the line score.
inline constexpr float kEmbeddedMaskingDotScore = 0.9f;

// A one-character box beside a line, or an icon at a reading's start, is
// kept from this score on (see `drop_icon_lines`); real-program set,
// tuning part: 92.14% with none, 92.42% at 0.9, 92.47% at 0.95.
inline constexpr float kEmbeddedIconMinScore = 0.9f;

// Detection inputs of at most this many pixels (the tensor's width x height)
// run on the two-thread detection engine, larger ones on four threads.
inline constexpr std::size_t kEmbeddedSmallDetectionPixels = 300'000;

// The engine holder of this program: both embedded models on 4 CPU threads
// with the options tuned for them, and the embedded character list.
std::expected<OcrEngineHolder, OcrError> build_embedded_engine_holder();

}  // namespace norlet::recognition
