/*
 * Puts a quad's four points into a fixed corner order and measures its upright bounds.
 */
#include "recognition/det/text_box.h"

#include <algorithm>

namespace norlet::recognition {

Quad order_corners(const Quad& p) {
  std::size_t tl = 0, tr = 0, br = 0, bl = 0;
  for (std::size_t i = 1; i < 4; ++i) {
    // With y growing downwards, (0,0), (10,0), (10,4), (0,4) give sums 0, 10, 14, 4 and
    // differences 0, 10, 6, -4.
    float sum = p[i].x + p[i].y, diff = p[i].x - p[i].y;
    if (sum < p[tl].x + p[tl].y) tl = i;
    if (sum > p[br].x + p[br].y) br = i;
    if (diff > p[tr].x - p[tr].y) tr = i;
    if (diff < p[bl].x - p[bl].y) bl = i;
  }
  return {p[tl], p[tr], p[br], p[bl]};
}

Extent extent_of(const Quad& corners) {
  // Seeded from a real corner, since zeros would stretch the bounds to the origin.
  Extent e{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const Point& p : corners) {
    e.min_x = std::min(e.min_x, p.x);
    e.max_x = std::max(e.max_x, p.x);
    e.min_y = std::min(e.min_y, p.y);
    e.max_y = std::max(e.max_y, p.y);
  }
  return e;
}

}  // namespace norlet::recognition
