// Detected text regions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace norlet::recognition {

struct Point {
  float x = 0;
  float y = 0;
};

struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Corners in the order top-left, top-right, bottom-right, bottom-left.
using Quad = std::array<Point, 4>;

struct TextBox {
  std::optional<Quad> quad;
  Rect rect;
  float score = 1.0f;
  // The wider region the recogniser reads, when detection grows it more
  // than the box it returns (same corner order as `quad`).
  std::optional<Quad> read;
  // Within detection only: the box to return, when detection's own geometry
  // works on boxes grown more than it.
  std::optional<Quad> returned;
};

// Picks [top-left, top-right, bottom-right, bottom-left] by the extremes of
// x + y and x - y; earlier points win ties, so one point may fill two places.
Quad order_corners(const Quad& points);

// The smallest and largest x and y of the corners, unrounded.
struct Extent {
  float min_x, min_y, max_x, max_y;
};
Extent extent_of(const Quad& corners);

}  // namespace norlet::recognition
