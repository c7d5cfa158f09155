// Padding of detected boxes and drawing of line regions into a batch tensor.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include "recognition/det/text_box.h"
#include "recognition/errors.h"
#include "recognition/image.h"
#include "recognition/ort/inference_engine.h"

namespace norlet::recognition {

// When a long line is cut at word gaps to run its parts side by side.
struct LineSplitConfig {
  // Lines at least this many columns wide may be split; 0 never splits.
  std::uint32_t min_width = 0;
  // A gap is this many columns or more in which no plane's values span
  // `blank_range` or more (on the tensor's normalised scale).
  std::uint32_t min_gap = 6;
  float blank_range = 0.25f;
  // Parts narrower than this are padded to it, past their right end.
  std::uint32_t min_part_width = 0;
};

struct OcrRecognizeConfig {
  std::size_t batch_size = 8;
  std::uint32_t target_height = 48;
  // Lines narrower than this are padded to it, past their right end.
  std::uint32_t min_input_width = 0;
  float min_char_score = 0.3f;
  float punct_min_score = 0.1f;
  // A run of at least this many blank steps between an ideograph (or kana,
  // hangul) and a Latin letter, one more before or after a digit, reads as a
  // space; 0 never.
  std::uint32_t script_space_steps = 0;
  // With the line's pixels at hand: a blank run between an ideograph (or
  // kana, hangul) and an ASCII character at least this share of the
  // glyphs' height reads as a space, between two ideographs one of
  // `ideograph_space_gap`, between two ASCII characters one of
  // `latin_space_gap` (0 never); 0 leaves it to `script_space_steps`.
  float space_gap = 0.0f;
  float ideograph_space_gap = 0.0f;
  float latin_space_gap = 0.0f;
  // Beside a masking star, one of this share (stars in groups sit closer
  // than letters); 0 takes `latin_space_gap`.
  float mask_space_gap = 0.0f;
  // With the line's pixels at hand: a line of signs only that shows three or
  // more round dots of one size at even steps (a password field) reads as
  // that many `•`, each of this score; 0 never.
  float masking_dot_score = 0.0f;
  std::array<float, 3> mean = {0.5f, 0.5f, 0.5f};
  std::array<float, 3> std = {0.5f, 0.5f, 0.5f};
  // Only with single-line runs, and only while threads would wait.
  LineSplitConfig split{};
  // The margin the recogniser reads around a detected line, as shares of
  // the line's height: above and below, and at both ends.
  float read_margin = 0.0f;
  float read_end_margin = 0.0f;
};

void pad_text_box(TextBox& box, std::uint32_t padding, std::uint32_t image_width, std::uint32_t image_height);

// The region the recogniser reads for `box`: its `read` quad (else its quad,
// else its rectangle) grown by `margin` times the region's height above and
// below and by `end_margin` times it at both ends, within the image.
TextBox read_region(const TextBox& box, float margin, float end_margin, std::uint32_t image_width,
                    std::uint32_t image_height);

std::uint32_t line_target_width(const TextBox& box, std::uint32_t line_height);

// "Rect { left: 5, top: 5, width: 1, height: 30 }"
std::string rect_text(const Rect& r);

// `image` is the working image in any pixel format; lines are sampled from its
// colour channels directly (alpha ignored, grey spread to all three planes).
std::expected<Tensor, OcrError> build_line_batch(const Image& image, std::span<const TextBox> boxes,
                                                 std::span<const std::uint32_t> widths,
                                                 const OcrRecognizeConfig& config);

// The same into `batch`, whose storage is reused when it is large enough.
std::expected<void, OcrError> build_line_batch_into(const Image& image, std::span<const TextBox> boxes,
                                                    std::span<const std::uint32_t> widths,
                                                    const OcrRecognizeConfig& config, Tensor& batch);

std::expected<void, OcrError> warp_line_into_batch(const Image& image, const TextBox& box, std::uint32_t width,
                                                   const OcrRecognizeConfig& config, Tensor& batch, std::size_t slot);

}  // namespace norlet::recognition
