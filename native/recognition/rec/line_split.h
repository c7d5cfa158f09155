// Splitting a long line at a word gap, so that its halves can run side by
// side on threads that would otherwise wait, and joining their readings.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "recognition/ort/inference_engine.h"
#include "recognition/rec/recognize.h"

namespace norlet::recognition {

// The column at the middle of the blank gap nearest the centre of columns
// [begin, end), among gaps that leave at least 30% of them on either side;
// none without one. `line` is a [1, 3, H, W] tensor.
std::optional<std::uint32_t> find_word_gap(const Tensor& line, std::uint32_t begin, std::uint32_t end,
                                           const LineSplitConfig& config);

// The cuts of columns [0, width) into at most `pieces` parts: the widest part
// at least `config.min_width` wide is cut at its word gap, then the next.
std::vector<std::uint32_t> plan_line_cuts(const Tensor& line, std::uint32_t width, std::size_t pieces,
                                          const LineSplitConfig& config);

// Columns [begin, end) of a [1, 3, H, W] tensor, padded with zeros on the
// right to at least `min_width` columns.
Tensor column_slice(const Tensor& line, std::uint32_t begin, std::uint32_t end, std::uint32_t min_width);

// The reading of a line from the readings of two parts side by side: their
// blanks at the cut are dropped; a space stands for the gap, except beside
// CJK punctuation or a full-width form, or between two characters of
// scripts that set no spaces (CJK ideographs, kana, hangul). The space takes
// the lower probability of its neighbours.
RecognizedText join_readings(RecognizedText left, RecognizedText right);

}  // namespace norlet::recognition
