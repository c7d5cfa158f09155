#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/rec/line_split.h"

namespace norlet::recognition {
namespace {

// A [1, 3, 4, width] line of background (-1) with ink (+1) in the middle two
// rows of the given columns.
Tensor line_with_ink(std::uint32_t width, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ink) {
  Tensor t;
  t.shape = {1, 3, 4, width};
  t.data.assign(3 * 4 * width, -1.0f);
  for (auto [from, to] : ink)
    for (std::size_t plane = 0; plane < 3; ++plane)
      for (std::size_t row = 1; row < 3; ++row)
        for (std::uint32_t x = from; x < to; ++x) t.data[(plane * 4 + row) * width + x] = 1.0f;
  return t;
}

LineSplitConfig config(std::uint32_t min_width = 40) {
  LineSplitConfig c;
  c.min_width = min_width;
  c.min_gap = 6;
  c.blank_range = 0.25f;
  return c;
}

TEST(WordGap, TheGapNearestTheCentreWideEnoughAndAwayFromTheEnds) {
  // Words at 0-30, 36-48 (gap 30-36), 58-70 (gap 48-58), 74-100 (gap 70-74, too narrow).
  const Tensor t = line_with_ink(100, {{0, 30}, {36, 48}, {58, 70}, {74, 100}});
  EXPECT_EQ(find_word_gap(t, 0, 100, config()), 53u);
  // Within columns 0-60 the gap at 30-36 is the one in the middle band.
  EXPECT_EQ(find_word_gap(t, 0, 60, config()), 33u);
  // A gap near an end leaves too little on one side.
  EXPECT_EQ(find_word_gap(line_with_ink(100, {{0, 10}, {20, 100}}), 0, 100, config()), std::nullopt);
  // Faint marks in a gap are background; a mark above the range is ink.
  Tensor faint = line_with_ink(100, {{0, 45}, {55, 100}});
  faint.data[50] = -0.8f;
  EXPECT_EQ(find_word_gap(faint, 0, 100, config()), 50u);
  faint.data[50] = -0.5f;
  EXPECT_EQ(find_word_gap(faint, 0, 100, config()), std::nullopt);
  EXPECT_EQ(find_word_gap(Tensor{}, 0, 100, config()), std::nullopt);
}

TEST(WordGap, CutsTheWidestPartsUntilEnoughOrNoGapIsLeft) {
  const Tensor t = line_with_ink(200, {{0, 44}, {52, 96}, {104, 148}, {156, 200}});
  EXPECT_EQ(plan_line_cuts(t, 200, 4, config()), (std::vector<std::uint32_t>{48, 100, 152}));
  EXPECT_EQ(plan_line_cuts(t, 200, 2, config()), (std::vector<std::uint32_t>{100}));
  EXPECT_TRUE(plan_line_cuts(t, 200, 1, config()).empty());
  // Parts narrower than the least width stay whole.
  EXPECT_EQ(plan_line_cuts(t, 200, 4, config(120)), (std::vector<std::uint32_t>{100}));
  // One long word has nothing to cut.
  EXPECT_TRUE(plan_line_cuts(line_with_ink(200, {{0, 200}}), 200, 4, config()).empty());
}

TEST(WordGap, ColumnSliceCopiesThePartAndPadsWithZeros) {
  Tensor t = line_with_ink(10, {{4, 6}});
  const Tensor part = column_slice(t, 3, 7, 6);
  ASSERT_EQ(part.shape, (std::vector<std::size_t>{1, 3, 4, 6}));
  for (std::size_t row = 0; row < 12; ++row) {
    const float* r = &part.data[row * 6];
    const float ink = row % 4 == 1 || row % 4 == 2 ? 1.0f : -1.0f;
    EXPECT_EQ(std::vector<float>(r, r + 6), (std::vector<float>{-1, ink, ink, -1, 0, 0})) << row;
  }
}

RecognizedText reading(const std::u32string& text, float p = 0.9f) {
  RecognizedText r;
  for (char32_t c : text) {
    r.chars.emplace_back(c, p);
    append_utf8(r.text, c);
  }
  r.score = text.empty() ? 0 : p;
  return r;
}

TEST(WordGap, JoinedPartsReadAsOneLine) {
  struct Case {
    std::u32string left, right, joined;
  };
  const Case cases[] = {
      {U" The quick ", U" brown fox", U" The quick brown fox"},  // the cut's blanks go, the gap is a space
      {U"会议", U"ID: 845", U"会议 ID: 845"},                   // CJK beside Latin keeps the space
      {U"今天下午", U"三点", U"今天下午三点"},                  // no space between ideographs
      {U"你好，", U"世界", U"你好，世界"},                      // full-width punctuation has its own blank
      {U"", U"alone", U"alone"},
      {U"  ", U"  ", U""},
  };
  for (const Case& c : cases) {
    const RecognizedText j = join_readings(reading(c.left), reading(c.right));
    std::string want;
    for (char32_t ch : c.joined) append_utf8(want, ch);
    EXPECT_EQ(j.text, want);
    EXPECT_EQ(j.chars.size(), c.joined.size());
  }
  // The space takes the lower probability beside it; the score is the mean.
  const RecognizedText j = join_readings(reading(U"ab", 0.9f), reading(U"c", 0.6f));
  ASSERT_EQ(j.chars.size(), 4u);
  EXPECT_FLOAT_EQ(j.chars[2].second, 0.6f);
  EXPECT_FLOAT_EQ(j.score, (0.9f + 0.9f + 0.6f + 0.6f) / 4);
}

}  // namespace
}  // namespace norlet::recognition
