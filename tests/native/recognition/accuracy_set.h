// The rendered accuracy set and how recognized lines are scored against it.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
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
  // Readings right once full-width forms count as narrow, but not as shown.
  std::vector<std::string> width_only;
  // Readings that are the wanted text with characters missing at its start or end.
  std::vector<std::string> end_losses;

  double char_accuracy() const { return chars ? double(correct_chars) / chars : 0; }
  AccuracyScore& operator+=(const AccuracyScore& o);
};

// Each expected line is paired with the unused recognized line nearest to it
// in edit distance, so reading order plays no part. Full-width forms count as
// their narrow twins.
AccuracyScore score_lines(const std::vector<std::string>& expected, const std::vector<TextLine>& lines);

// A reading without the blanks a line may gain or lose at its ends.
std::string trimmed(const std::string& text);

// A UI screen of the web-rendered set: its text one entry per visual row,
// each row's pieces (cells, labels, buttons) apart, and where each row lies.
struct ScreenRow {
  std::vector<std::string> pieces;
  float top = 0, bottom = 0;  // device pixels
  float text_height = 0;      // median character height, device pixels
  float font_px = 0;          // CSS pixels
  std::string joined() const;  // the pieces joined by a blank
};

struct ScreenCase {
  std::string name;
  Image image;
  std::vector<ScreenRow> rows;
};

// NAME.png with NAME.txt (one row a line, pieces split by tabs) and NAME.rows
// (per row: top, bottom, text height, font size).
std::vector<ScreenCase> load_screen_set(const std::filesystem::path& dir);

// The returned lines as the features use them: grouped into visual rows by
// their boxes, each row's texts left to right joined by a blank. A box joins
// the row whose every box it overlaps vertically by at least kRowOverlap of
// the smaller one's height (of several, the one it overlaps most). Rows of a
// column beside, a few pixels off, stay apart whatever the boxes' padding;
// rows are not cut at wide gaps, as a visual row runs across the screen.
// (Tuning part, rows joined at padding 5 and 2: 0.7 97.07% and 97.34%, 0.75
// 97.24% and 97.21%, 0.8 97.22% and 97.13%; each middle within the other's
// height, the row's band growing with each box, 95.26% and 96.63%.)
inline constexpr float kRowOverlap = 0.75f;
std::vector<std::string> rows_of_lines(const std::vector<TextLine>& lines);

// Scores the rows, blanks collapsed, each truth row against the nearest unused row reading.
AccuracyScore score_rows(const std::vector<ScreenRow>& rows, const std::vector<TextLine>& lines);
// Scores each piece alone against the returned lines.
AccuracyScore score_pieces(const std::vector<ScreenRow>& rows, const std::vector<TextLine>& lines);

struct BoxFit {
  std::vector<double> small_ratios;  // box height / text height, lines on rows of 11-13 px text
  std::size_t shared = 0;            // boxes reaching over the middles of two rows or more
  std::size_t icon_repeats = 0;      // one-character lines inside another line's box
};
BoxFit box_fit(const std::vector<ScreenRow>& rows, const std::vector<TextLine>& lines);

// Pairs of returned boxes over the same text: each pair's overlap is more
// than half of the smaller box.
std::vector<std::pair<std::size_t, std::size_t>> repeated_boxes(const std::vector<TextLine>& lines);

double median(std::vector<double> values);

}  // namespace norlet::recognition::testing
