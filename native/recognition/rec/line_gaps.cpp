/*
 * Finds the rows that hold a line's glyphs and tells blank from inked columns there. The first
 * call of ink_runs or widest_gap runs measure, which keeps its results in mutable members; later
 * calls reuse them. The tensor is read in place, so it must outlive the object and keep its
 * values, and first calls from several threads need a lock.
 */
#include "recognition/rec/line_gaps.h"

#include <algorithm>
#include <cmath>

namespace norlet::recognition {

LineGaps::LineGaps(const float* data, std::size_t height, std::size_t columns, std::size_t width, float blank_range)
    : data_(data), height_(height), columns_(columns), width_(std::min(width, columns)), blank_range_(blank_range) {}

void LineGaps::measure() const {
  // Set before the early return, so that an empty line counts as measured; 0 stands for no glyphs
  // from here on.
  band_rows_ = 0;
  if (!data_ || height_ == 0 || width_ == 0) return;
  const std::size_t plane = height_ * columns_;
  // Ink is what stands off the background, each plane's middle value (a
  // stroke spanning the glyphs' rows has no range of its own there).
  float* background = background_;
  std::vector<float> sample;
  // A third of the pixels is enough for the median: every third column, shifted by one from row to
  // row. It is the background as long as that covers more than half of them.
  sample.reserve(height_ * width_ / 3 + 1);
  for (std::size_t c = 0; c < 3; ++c) {
    sample.clear();
    for (std::size_t y = 0; y < height_; ++y)
      for (std::size_t x = y % 3; x < width_; x += 3) sample.push_back(data_[c * plane + y * columns_ + x]);
    if (sample.empty()) sample.push_back(data_[c * plane]);
    std::nth_element(sample.begin(), sample.begin() + sample.size() / 2, sample.end());
    background[c] = sample[sample.size() / 2];
  }
  std::vector<bool> inked(height_, false);
  for (std::size_t y = 0; y < height_; ++y)
    for (std::size_t c = 0; c < 3 && !inked[y]; ++c)
      for (std::size_t x = 0; x < width_ && !inked[y]; ++x) inked[y] = ink(c, y, x);
  // The line's glyphs are the inked band at the middle, or nearest it: a
  // neighbour line the read region takes in lies above or below.
  const std::size_t mid = height_ / 2;
  std::size_t best_begin = 0, best_end = 0, best_distance = height_ + 1;
  for (std::size_t y = 0; y < height_;) {
    if (!inked[y]) {
      ++y;
      continue;
    }
    const std::size_t begin = y;
    while (y < height_ && inked[y]) ++y;
    // 0 when the band holds the middle row. At height 48 a band [10, 20) is 24 - 20 + 1 = 5 away
    // and [30, 40) is 6, so the upper wins; on a tie the first one found stays.
    const std::size_t distance = mid < begin ? begin - mid : (mid >= y ? mid - y + 1 : 0);
    if (distance < best_distance) {
      best_distance = distance;
      best_begin = begin;
      best_end = y;
    }
  }
  band_rows_ = best_end - best_begin;
  band_begin_ = best_begin;
  // Only the band's rows count, so ink of a neighbouring line cannot fill a gap.
  blank_.assign(width_, true);
  for (std::size_t x = 0; x < width_; ++x)
    for (std::size_t c = 0; c < 3 && blank_[x]; ++c)
      for (std::size_t y = best_begin; y < best_end && blank_[x]; ++y) blank_[x] = !ink(c, y, x);
}

bool LineGaps::ink(std::size_t c, std::size_t y, std::size_t x) const {
  return std::abs(data_[c * height_ * columns_ + y * columns_ + x] - background_[c]) >= blank_range_;
}

std::vector<LineGaps::InkRun> LineGaps::ink_runs() const {
  if (!band_rows_) measure();
  std::vector<InkRun> runs;
  if (*band_rows_ == 0) return runs;
  const std::size_t band_end = band_begin_ + *band_rows_;
  for (std::size_t x = 0; x < width_;) {
    if (blank_[x]) {
      ++x;
      continue;
    }
    // The rows start out inverted, so the first ink found sets both top and bottom.
    InkRun run{x, x, band_end, band_begin_};
    for (; x < width_ && !blank_[x]; ++x)
      for (std::size_t y = band_begin_; y < band_end; ++y)
        for (std::size_t c = 0; c < 3; ++c)
          if (ink(c, y, x)) {
            run.top = std::min(run.top, y);
            run.bottom = std::max(run.bottom, y + 1);
            break;
          }
    run.end = x;
    runs.push_back(run);
  }
  return runs;
}

float LineGaps::widest_gap(double from, double to) const {
  if (!band_rows_) measure();
  if (*band_rows_ == 0) return 0;
  // Rounds outwards: 10.4 to 20.2 covers columns 10 to 20. Ends outside the line are clamped, and
  // a reversed range finds nothing.
  const auto a = static_cast<std::size_t>(std::clamp(std::floor(from), 0.0, static_cast<double>(width_)));
  const auto b = static_cast<std::size_t>(std::clamp(std::ceil(to), 0.0, static_cast<double>(width_)));
  std::size_t widest = 0, run = 0;
  for (std::size_t x = a; x < b; ++x) {
    run = blank_[x] ? run + 1 : 0;
    widest = std::max(widest, run);
  }
  return static_cast<float>(widest) / static_cast<float>(*band_rows_);
}

}  // namespace norlet::recognition
