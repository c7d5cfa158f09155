// The blank gaps between glyphs of a line as the recogniser saw it, for
// spaces the model reads no blank class for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace norlet::recognition {

// One slot of a [n, 3, H, W] line tensor, measured on first use: the band of
// rows that holds the line's glyphs and, within it, the blank columns.
class LineGaps {
 public:
  // `data` points at the slot's first plane; columns past `width` are padding.
  LineGaps(const float* data, std::size_t height, std::size_t columns, std::size_t width, float blank_range);

  // The longest run of blank columns within [from, to), as a share of the
  // glyph band's height; 0 when the line holds no glyphs.
  float widest_gap(double from, double to) const;

  std::size_t columns() const { return columns_; }

  // A run of inked columns within the glyph band and the rows its ink spans.
  struct InkRun {
    std::size_t begin, end;  // columns [begin, end)
    std::size_t top, bottom;  // rows [top, bottom)
  };
  // The band's runs of inked columns, left to right.
  std::vector<InkRun> ink_runs() const;

 private:
  void measure() const;

  const float* data_;
  std::size_t height_, columns_, width_;
  float blank_range_;
  bool ink(std::size_t c, std::size_t y, std::size_t x) const;

  mutable std::optional<std::size_t> band_rows_;
  mutable std::size_t band_begin_ = 0;
  mutable float background_[3] = {0, 0, 0};
  mutable std::vector<bool> blank_;
};

}  // namespace norlet::recognition
