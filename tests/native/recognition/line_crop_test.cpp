/*
 * Tests the steps that turn a text box into input for the recognition model: growing the box,
 * choosing a width for its line and warping its pixels into a batch tensor. Boxes come from one
 * helper and flat images from another, so the expected corners and samples can be worked out by
 * hand. The box tests check the quad and the upright rectangle separately, because padding moves
 * them by different rules. The batch tests rely on three distinct values: black ink becomes -1,
 * white becomes 1 and unused columns hold 0.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "recognition/rec/line_crop.h"

namespace norlet::recognition {
namespace {

// Corners run top-left, top-right, bottom-right, bottom-left; the tests index them in that order,
// with q[0] as top-left and q[2] as bottom-right. The rectangle is cut to whole pixels, and its
// size is unsigned, so r must not be less than l, nor b less than t.
TextBox box_with_quad(float l, float t, float r, float b) {
  TextBox box;
  box.quad = Quad{Point{l, t}, Point{r, t}, Point{r, b}, Point{l, b}};
  box.rect = Rect{static_cast<std::int32_t>(l), static_cast<std::int32_t>(t), static_cast<std::uint32_t>(r - l),
                  static_cast<std::uint32_t>(b - t)};
  return box;
}

Image grey(std::uint32_t w, std::uint32_t h, std::uint8_t v) {
  // Widening w first makes the product a size_t, so it is not computed in 32 bits.
  return Image{w, h, PixelFormat::Rgb8, std::vector<std::uint8_t>(std::size_t{w} * h * 3, v)};
}

TEST(PadTextBox, MovesCornersOutwardAlongTheirDiagonals) {
  TextBox box = box_with_quad(10, 10, 110, 30);
  pad_text_box(box, 5, 800, 600);
  // The rectangle grows by the full 5 px on each side, while a corner of the quad travels 5 px in
  // total along its diagonal. From the centre (60, 20) to a corner is (50, 10), about 51 long, so
  // the step is (4.90, 0.98) and the top-left corner lands on (5.10, 9.02).
  EXPECT_EQ(box.rect, (Rect{5, 5, 110, 30}));
  const Quad& q = *box.quad;
  EXPECT_NEAR(q[0].x, 5.10, 0.01);
  EXPECT_NEAR(q[0].y, 9.02, 0.01);
  EXPECT_NEAR(q[1].x, 114.90, 0.01);
  EXPECT_NEAR(q[1].y, 9.02, 0.01);
  EXPECT_NEAR(q[2].x, 114.90, 0.01);
  EXPECT_NEAR(q[2].y, 30.98, 0.01);
  EXPECT_NEAR(q[3].x, 5.10, 0.01);
  EXPECT_NEAR(q[3].y, 30.98, 0.01);
  // Moving along the diagonals keeps the proportion of 5 to 1, and 5 * 48 = 240. The padded
  // rectangle, 110 x 30, would give 176, so this also shows that the quad decides the width.
  EXPECT_EQ(line_target_width(box, 48), 240u);
}

TEST(PadTextBox, ClampsAtTheImageCorner) {
  TextBox box = box_with_quad(1, 2, 30, 12);
  pad_text_box(box, 5, 40, 14);
  // The right edge is 30 + 5 = 35, but the bottom would be 17 and stops at the image height, 14.
  // The corners of the quad are held to the last pixel instead, at most 39 and 13.
  EXPECT_EQ(box.rect, (Rect{0, 0, 35, 14}));
  for (const Point& p : *box.quad) {
    EXPECT_GE(p.x, 0);
    EXPECT_LE(p.x, 39);
    EXPECT_GE(p.y, 0);
    EXPECT_LE(p.y, 13);
  }
}

TEST(PadTextBox, CornerAtTheCentreStaysAndZeroPaddingKeepsTheQuad) {
  TextBox box;
  // Every corner sits on the centre: none moves, and none is clamped either.
  box.quad = Quad{Point{150, 150}, Point{150, 150}, Point{150, 150}, Point{150, 150}};
  box.rect = Rect{0, 0, 8, 6};
  pad_text_box(box, 3, 100, 100);
  for (const Point& p : *box.quad) {
    EXPECT_EQ(p.x, 150);
    EXPECT_EQ(p.y, 150);
  }

  TextBox unordered;
  // These corners are in no regular order, so any sorting or rebuilding of the quad would change
  // which one comes first.
  unordered.quad = Quad{Point{9, 9}, Point{1, 1}, Point{9, 1}, Point{1, 9}};
  pad_text_box(unordered, 0, 100, 100);
  EXPECT_EQ((*unordered.quad)[0].x, 9);
  EXPECT_EQ((*unordered.quad)[1].x, 1);
}

TEST(ReadRegion, GrowsBySharesOfTheHeightAlongTheLinesOwnAxes) {
  struct Case {
    float margin, end_margin;
    Rect rect;
    float left, top, right, bottom;
  };
  // A line of 100 x 20 at (10, 10) in a 800 x 600 image.
  const Case cases[] = {
      {0.0f, 0.0f, {10, 10, 100, 20}, 10, 10, 110, 30},
      {0.25f, 0.0f, {10, 5, 100, 30}, 10, 5, 110, 35},
      {0.25f, 0.5f, {0, 5, 120, 30}, 0, 5, 120, 35},
  };
  for (const Case& c : cases) {
    TextBox r = read_region(box_with_quad(10, 10, 110, 30), c.margin, c.end_margin, 800, 600);
    EXPECT_EQ(r.rect, c.rect) << c.margin << " " << c.end_margin;
    ASSERT_TRUE(r.quad);
    const Quad& q = *r.quad;
    EXPECT_NEAR(q[0].x, c.left, 1e-3);
    EXPECT_NEAR(q[0].y, c.top, 1e-3);
    EXPECT_NEAR(q[2].x, c.right, 1e-3);
    EXPECT_NEAR(q[2].y, c.bottom, 1e-3);
  }

  // A turned line grows across itself, not along the image's axes: its
  // height runs along (-1, 10), so half of it moves each side by (-0.5, 5).
  TextBox turned;
  turned.quad = Quad{Point{100, 100}, Point{200, 110}, Point{199, 120}, Point{99, 110}};
  turned.rect = Rect{99, 100, 101, 20};
  const TextBox grown = read_region(turned, 0.5f, 0.0f, 800, 600);
  const Quad& t = *grown.quad;
  EXPECT_NEAR(t[0].x, 100.5, 1e-3);
  EXPECT_NEAR(t[0].y, 95, 1e-3);
  EXPECT_NEAR(t[1].x, 200.5, 1e-3);
  EXPECT_NEAR(t[1].y, 105, 1e-3);
  EXPECT_NEAR(t[2].x, 198.5, 1e-3);
  EXPECT_NEAR(t[2].y, 125, 1e-3);
  EXPECT_NEAR(t[3].x, 98.5, 1e-3);
  EXPECT_NEAR(t[3].y, 115, 1e-3);
}

TEST(ReadRegion, PrefersTheReadQuadAndStaysInsideTheImage) {
  TextBox box = box_with_quad(10, 10, 110, 30);
  box.read = Quad{Point{4, 4}, Point{116, 4}, Point{116, 36}, Point{4, 36}};
  TextBox r = read_region(box, 0.25f, 0.25f, 120, 38);
  // The read quad is 32 high, so both margins are 8 and the region would run from -4 to 124 and
  // from -4 to 44 before it is clamped to 119 and 37. Growing the other quad would give 5, 5, 110
  // x 30 instead.
  EXPECT_EQ(r.rect, (Rect{0, 0, 119, 37}));
  for (const Point& p : *r.quad) {
    EXPECT_GE(p.x, 0.0f);
    EXPECT_LE(p.x, 119.0f);
    EXPECT_GE(p.y, 0.0f);
    EXPECT_LE(p.y, 37.0f);
  }
  // The result carries its region in quad and rect, with read left empty.
  EXPECT_FALSE(r.read);

  // Without a quad, the rectangle is the region.
  TextBox plain;
  plain.rect = Rect{20, 20, 40, 10};
  EXPECT_EQ(read_region(plain, 0.5f, 0.0f, 800, 600).rect, (Rect{20, 15, 40, 20}));
}

TEST(LineTargetWidth, KeepsProportionWithAFloorOfTwo) {
  TextBox tall = box_with_quad(0, 0, 10, 200);
  // 10 / 200 * 48 is 2.4, which must come out as 2 and not be rounded up.
  EXPECT_EQ(line_target_width(tall, 48), 2u);
  TextBox no_quad;
  no_quad.rect = Rect{0, 0, 100, 50};
  EXPECT_EQ(line_target_width(no_quad, 48), 96u);
}

TEST(LineBatch, SlotsShareTheWidestLineAndKeepZerosBeyondTheirOwn) {
  Image img = grey(400, 100, 0);
  std::vector<TextBox> boxes = {box_with_quad(10, 10, 100, 40), box_with_quad(10, 50, 60, 80),
                                box_with_quad(100, 10, 300, 40)};
  std::vector<std::uint32_t> widths = {176, 60, 300};
  OcrRecognizeConfig config;
  auto t = build_line_batch(img, boxes, widths, config);
  ASSERT_TRUE(t) << t.error().text();
  // The shape is lines, colour planes, height and width; the width is the largest of the three
  // given.
  EXPECT_EQ(t->shape, (std::vector<std::size_t>{3, 3, 48, 300}));
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t y = 0; y < 48; ++y) {
      // The index has no slot term, so these are the rows of the first line, 176 columns wide, in
      // each of its three planes.
      const float* row = &t->data[(c * 48 + y) * 300];
      EXPECT_EQ(row[100], -1.0f);  // black, normalised
      for (std::size_t x = 176; x < 300; ++x) ASSERT_EQ(row[x], 0.0f);
    }
}

// Narrow lines are padded with zeros to the minimum width; storage left
// from a wider batch, full of other values, gives the same tensor.
TEST(LineBatch, NarrowLinesArePaddedToTheMinimumWidthInReusedStorage) {
  Image img = grey(400, 100, 0);
  std::vector<TextBox> boxes = {box_with_quad(10, 10, 100, 40), box_with_quad(10, 50, 60, 80)};
  std::vector<std::uint32_t> widths = {176, 60};
  OcrRecognizeConfig config;
  config.min_input_width = 320;
  auto fresh = build_line_batch(img, boxes, widths, config);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->shape, (std::vector<std::size_t>{2, 3, 48, 320}));
  // Row 47 is the last of a slot's first plane, so the check reaches the end of the rows and not
  // just their start.
  for (std::size_t slot = 0; slot < 2; ++slot)
    for (std::size_t x = widths[slot]; x < 320; ++x) ASSERT_EQ(fresh->data[(slot * 3 * 48 + 47) * 320 + x], 0.0f);
  EXPECT_EQ(fresh->data[(3 * 48 + 47) * 320 + 10], -1.0f);

  // The old tensor is larger in both lines and width, and 0.25 is neither ink nor padding, so a
  // leftover value would break the comparison with the fresh tensor.
  Tensor reused{{4, 3, 48, 500}, std::vector<float>(4 * 3 * 48 * 500, 0.25f)};
  ASSERT_TRUE(build_line_batch_into(img, boxes, widths, config, reused));
  EXPECT_EQ(reused.shape, fresh->shape);
  EXPECT_EQ(reused.data, fresh->data);
}

TEST(LineBatch, SamplesOnTheLastColumnOrRowAreWhite) {
  // The whole image as a rectangle: the last line column maps onto the last
  // image column, whose right neighbour is outside, so it is white.
  Image img = grey(10, 10, 0);
  TextBox box;
  box.rect = Rect{0, 0, 10, 10};
  OcrRecognizeConfig config;
  config.target_height = 10;
  Tensor t{{1, 3, 10, 10}, std::vector<float>(300, 0.0f)};
  ASSERT_TRUE(warp_line_into_batch(img, box, 10, config, t, 0));
  // The image is black throughout, so a 1 can come only from beyond its edge. Indices 9 and 90 are
  // the end of the first row and the start of the last one.
  EXPECT_EQ(t.data[0], -1.0f);
  EXPECT_EQ(t.data[9], 1.0f);        // last column
  EXPECT_EQ(t.data[9 * 10], 1.0f);   // last row
}

TEST(LineBatch, InterpolatesBilinearly) {
  // Columns alternate 0 and 200; sampling at x + 0.5 gives 100.
  Image img = grey(4, 4, 0);
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 1; x < 4; x += 2)
      for (int c = 0; c < 3; ++c) img.pixels[(y * 4 + x) * 3 + c] = 200;
  TextBox box;
  // The region is one pixel wide and the output two columns, so the first column samples x = 0.5,
  // halfway between 0 and 200. The rows are all alike, so y has no effect.
  box.quad = Quad{Point{0.5f, 0}, Point{1.5f, 0}, Point{1.5f, 1}, Point{0.5f, 1}};
  OcrRecognizeConfig config;
  config.target_height = 2;
  Tensor t{{1, 3, 2, 2}, std::vector<float>(12, 0.0f)};
  ASSERT_TRUE(warp_line_into_batch(img, box, 2, config, t, 0));
  EXPECT_FLOAT_EQ(t.data[0], 100 / 127.5f - 1);
}

TEST(LineBatch, UndrawableRegionFailsWithItsRectangle) {
  Image img = grey(50, 50, 0);
  TextBox box;
  // The right edge, 50, is held to the last column, 49, which is also the left edge, so no width
  // is left to draw.
  box.rect = Rect{49, 5, 1, 30};  // clamps to one column
  OcrRecognizeConfig config;
  std::vector<TextBox> boxes = {box};
  std::vector<std::uint32_t> widths = {4};
  auto t = build_line_batch(img, boxes, widths, config);
  ASSERT_FALSE(t);
  // The message reports the rectangle as the caller gave it, not the clamped one, so the box can
  // be found again.
  EXPECT_EQ(t.error().text(),
            "Preprocessing error: Failed to render recognition region: Rect { left: 49, top: 5, width: 1, height: 30 }");
}

TEST(LineBatch, DegenerateQuadFallsBackToTheRectangle) {
  Image img = grey(50, 50, 0);
  TextBox box;
  // Four points on one line enclose no area, so no perspective mapping exists for them.
  box.quad = Quad{Point{5, 5}, Point{10, 10}, Point{15, 15}, Point{20, 20}};  // all on one line
  box.rect = Rect{5, 5, 20, 20};
  OcrRecognizeConfig config;
  Tensor t{{1, 3, 48, 8}, std::vector<float>(3 * 48 * 8, 0.0f)};
  EXPECT_TRUE(warp_line_into_batch(img, box, 8, config, t, 0));
  // The tensor began as zeros, so -1 shows that pixels were really drawn, beyond the call
  // reporting success.
  EXPECT_EQ(t.data[0], -1.0f);
}

}  // namespace
}  // namespace norlet::recognition
