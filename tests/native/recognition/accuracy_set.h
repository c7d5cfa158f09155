// The rendered accuracy set and how recognized lines are scored against it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "recognition/image.h"
#include "recognition/pipeline.h"

namespace norlet::recognition::testing {

struct AccuracyCase {
  std::string name;
  Image image;  // RGBA, as the screenshot workflow hands it over
  std::vector<std::string> expected;
};

std::vector<AccuracyCase> load_accuracy_set(const std::filesystem::path& dir);

Image load_png_rgba(const std::filesystem::path& file);

struct AccuracyScore {
  std::size_t lines = 0;
  std::size_t exact = 0;
  std::size_t chars = 0;
  std::size_t correct_chars = 0;  // characters minus edit distance, per line
  std::vector<std::string> misses;

  double char_accuracy() const { return chars ? double(correct_chars) / chars : 0; }
  AccuracyScore& operator+=(const AccuracyScore& o);
};

// Each expected line is paired with the unused recognized line nearest to it
// in edit distance, so reading order plays no part. Full-width forms count as
// their narrow twins.
AccuracyScore score_lines(const std::vector<std::string>& expected, const std::vector<TextLine>& lines);

// A reading without the blanks a line may gain or lose at its ends.
std::string trimmed(const std::string& text);

}  // namespace norlet::recognition::testing
