#include "recognition/det/text_box.h"

namespace norlet::recognition {

Quad order_corners(const Quad& p) {
  std::size_t tl = 0, tr = 0, br = 0, bl = 0;
  for (std::size_t i = 1; i < 4; ++i) {
    float sum = p[i].x + p[i].y, diff = p[i].x - p[i].y;
    if (sum < p[tl].x + p[tl].y) tl = i;
    if (sum > p[br].x + p[br].y) br = i;
    if (diff > p[tr].x - p[tr].y) tr = i;
    if (diff < p[bl].x - p[bl].y) bl = i;
  }
  return {p[tl], p[tr], p[br], p[bl]};
}

}  // namespace norlet::recognition
