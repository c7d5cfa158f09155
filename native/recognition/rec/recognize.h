// Batched line recognition and greedy CTC decoding.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "recognition/errors.h"
#include "recognition/rec/charset.h"
#include "recognition/rec/line_crop.h"
#include "recognition/rec/line_gaps.h"

namespace norlet::recognition {

struct RecognizedText {
  std::string text;
  std::vector<std::pair<char32_t, float>> chars;
  float score = 0.0f;
};

bool is_punctuation(char32_t c);

// Ideographs, kana and hangul: scripts that set no space between words.
bool unspaced_script(char32_t c);

// One output item: `shape` is [T, C], or [k, T, C] of which the first slice is read.
// `gaps`, the line's pixels as the model saw them, decides the spaces the
// model left out; without them a long run of blank steps does.
std::expected<RecognizedText, OcrError> ctc_greedy_decode(std::span<const float> item,
                                                          const std::vector<std::size_t>& shape,
                                                          const CharTable& table, const OcrRecognizeConfig& config,
                                                          const LineGaps* gaps = nullptr);

// The lines of each model run, as indices into `widths`. Lines of similar
// width share a run, so little of a batch tensor is padding; each run holds at
// most `batch_size` lines (0 counts as 1).
std::vector<std::vector<std::size_t>> plan_line_batches(std::span<const std::uint32_t> widths, std::size_t batch_size);

// Results come back in box order, whatever order the runs took. `image` is the
// working image as 8-bit RGB or RGBA. A lone line that no word gap cuts runs
// on `whole_line_engine` when one is given (an engine whose threads share one
// run), else on `engine`.
std::expected<std::vector<RecognizedText>, OcrError> recognize_lines(const Image& image, std::span<const TextBox> boxes,
                                                                     const InferenceEngine& engine,
                                                                     const CharTable& table,
                                                                     const OcrRecognizeConfig& config,
                                                                     const InferenceEngine* whole_line_engine = nullptr);

}  // namespace norlet::recognition
