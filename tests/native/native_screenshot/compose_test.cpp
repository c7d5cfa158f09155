/*
 * Checks how a selection becomes an image: the frame is cropped, its blue-first bytes are
 * reordered to opaque RGBA, and the marks are drawn on top. Each test fills a frame by hand,
 * selects a part and reads single pixels back. It also checks image_bytes, which gives the buffer
 * size or nothing.
 */
#include "native_screenshot/compose.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "overlay_fixture.h"

namespace norlet::native_screenshot {
namespace {

using test::overlay_over;
using test::rect_mark;
using test::select;

// One channel value per pixel: 0 and 255 in a checkerboard, blue and red alike.
OverlayState checkerboard(int w, int h) {
  auto s = overlay_over(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Four bytes a pixel, row after row. The cast makes the index arithmetic run in size_t
      // rather than int.
      auto* p = &s.session->frame[(static_cast<std::size_t>(y) * w + x) * 4];
      const std::uint8_t v = (x + y) % 2 ? 255 : 0;
      p[0] = p[1] = p[2] = v;
      // The frame's alpha is left at 0 although the composed image must have 255, so the composer
      // cannot copy this byte.
      p[3] = 0;
    }
  return s;
}

TEST(Compose, MosaicBlocksHoldOnlyTheirFloorMeans) {
  auto s = checkerboard(64, 64);
  select(s, {3, 5, 34, 36});  // a 31 x 31 crop: blocks 14, 14, 3
  s.annotations = {rect_mark(0, 0, 31, 31, Annotation::Kind::Mosaic)};
  auto image = compose_selection_image(s);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 31u);
  ASSERT_EQ(image->height, 31u);
  auto at = [&](int x, int y) { return &image->rgba[(static_cast<std::size_t>(y) * 31 + x) * 4]; };
  for (int by = 0; by < 31; by += 14) {
    for (int bx = 0; bx < 31; bx += 14) {
      const int bw = std::min(14, 31 - bx), bh = std::min(14, 31 - by);
      // Count the bright pixels of the block in the original frame.
      int bright = 0;
      // Adding 3 and 5, the selection's corner, turns crop coordinates back into frame
      // coordinates, where the checkerboard's parity is defined.
      for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) bright += (bx + x + 3 + by + y + 5) % 2;
      // Integer division rounds down. A full block has 98 bright pixels of 196, so 24990 / 196
      // gives 127; the 3 x 3 corner has 4 of 9, so 1020 / 9 gives 113.
      const int mean = bright * 255 / (bw * bh);
      for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
          const auto* p = at(bx + x, by + y);
          ASSERT_EQ(p[0], mean) << bx << "," << by;
          ASSERT_EQ(p[1], mean);
          ASSERT_EQ(p[2], mean);
          ASSERT_EQ(p[3], 255);
        }
    }
  }
  std::set<int> values;
  for (std::size_t i = 0; i < image->rgba.size(); i += 4) values.insert(image->rgba[i]);
  EXPECT_FALSE(values.count(0) || values.count(255));  // no original value left
}

TEST(Compose, CropsInRgbaOrderAndDrawsMarksInTheDangerColour) {
  auto s = overlay_over(40, 40);
  for (std::size_t i = 0; i < s.session->frame.size(); i += 4) {
    s.session->frame[i] = 10, s.session->frame[i + 1] = 20, s.session->frame[i + 2] = 30;
  }
  select(s, {10, 10, 30, 30});
  auto plain = compose_selection_image(s);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->width, 20u);
  EXPECT_EQ((std::vector<int>(plain->rgba.begin(), plain->rgba.begin() + 4)), (std::vector<int>{30, 20, 10, 255}));

  s.annotations = {rect_mark(2, 2, 18, 18)};
  auto marked = compose_selection_image(s);
  ASSERT_TRUE(marked);
  // Row 2, column 10 of a crop 20 wide: the middle of the mark's top side. Marks are placed in
  // crop pixels, not window pixels.
  const auto* edge = &marked->rgba[(2 * 20 + 10) * 4];
  EXPECT_EQ((std::vector<int>(edge, edge + 4)), (std::vector<int>{220, 38, 38, 255}));
  // The centre keeps the frame's colour, as a rectangle is drawn as an outline only.
  const auto* inside = &marked->rgba[(10 * 20 + 10) * 4];
  EXPECT_EQ((std::vector<int>(inside, inside + 3)), (std::vector<int>{30, 20, 10}));
}

TEST(Compose, NoImageUnderTwoByTwoOrWithoutASelection) {
  auto s = overlay_over(40, 40);
  EXPECT_FALSE(compose_selection_image(s));
  select(s, {10, 10, 11, 30});
  EXPECT_FALSE(compose_selection_image(s));
  select(s, {10, 10, 12, 12});
  EXPECT_TRUE(compose_selection_image(s));
  // The product with 4 bytes a pixel does not fit size_t here, so the result is empty instead of a
  // wrapped, too small size.
  EXPECT_FALSE(image_bytes(std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::size_t>::max() / 8));
  EXPECT_EQ(image_bytes(3, 2), 24u);
}

}  // namespace
}  // namespace norlet::native_screenshot
