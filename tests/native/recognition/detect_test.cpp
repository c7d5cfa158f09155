/*
 * Tests text detection from the input image to the regions it yields. An image is scaled,
 * normalised and zero-padded into a tensor; a probability map becomes a 0/255 mask; the mask's
 * connected blocks become grown quads and rectangles in input coordinates. The mask tests skip the
 * model and paint blocks by hand, so expected corners can be worked out on paper. The last tests
 * cover the merging of boxes into larger regions and the order of a quad's corners.
 */
#include <gtest/gtest.h>

#include "recognition/det/detect.h"
#include "recognition/preprocess/image_ops.h"

namespace norlet::recognition {
namespace {

// Fills every channel with v, alpha included, and sizes the buffer to exactly w * h * channels,
// which the short-buffer test then breaks on purpose.
Image solid(std::uint32_t w, std::uint32_t h, PixelFormat f, std::uint8_t v = 200) {
  return Image{w, h, f, std::vector<std::uint8_t>(std::size_t{w} * h * channel_count(f), v)};
}

// A mask the size of the map with the given blocks (left, top, width, height) set.
struct Block {
  // Covers x to x + w - 1 and y to y + h - 1. The expected boxes are measured between pixel
  // coordinates, so a block 10 wide spans only 9.
  std::uint32_t x, y, w, h;
};
// Row-major with mw values a row. Blocks must lie inside the map, as the writes are not
// bounds-checked.
std::vector<std::uint8_t> mask_with(std::uint32_t mw, std::uint32_t mh, std::initializer_list<Block> blocks) {
  std::vector<std::uint8_t> m(std::size_t{mw} * mh, 0);
  for (const Block& b : blocks)
    for (std::uint32_t y = b.y; y < b.y + b.h; ++y)
      for (std::uint32_t x = b.x; x < b.x + b.w; ++x) m[std::size_t{y} * mw + x] = 255;
  return m;
}

// Geometry in the order map size, scaled size, input size. The map is rounded up to a multiple of
// 32, so 800 x 600 gives 800 x 608, while scaled and input sizes are equal and box coordinates
// need no mapping back.
MaskGeometry unscaled(std::uint32_t w, std::uint32_t h) {
  return {(w + 31) / 32 * 32, (h + 31) / 32 * 32, w, h, w, h};
}

// The long side is capped at 960 and smaller images keep their size. 1920 x 1080 halves to 960 x
// 540 and pads to 544 rows; 961 x 10 shrinks by so little that the height rounds back to 10, then
// pads to 32. Width and height report the scaled image without padding, and gray and RGBA inputs
// also give three planes.
TEST(DetectionInput, ScalesTheLongSideAndPadsToThirtyTwo) {
  struct Case {
    std::uint32_t w0, h0;
    PixelFormat format;
    std::uint32_t w, h;
    std::vector<std::size_t> tensor;
  };
  const Case cases[] = {
      {1920, 1080, PixelFormat::Rgba8, 960, 540, {1, 3, 544, 960}},
      {800, 600, PixelFormat::Rgb8, 800, 600, {1, 3, 608, 800}},
      {961, 10, PixelFormat::Gray8, 960, 10, {1, 3, 32, 960}},
  };
  OcrDetectConfig config;
  for (const auto& c : cases) {
    auto in = prepare_detection_input(solid(c.w0, c.h0, c.format), config);
    ASSERT_TRUE(in) << in.error().text();
    EXPECT_EQ(in->width, c.w);
    EXPECT_EQ(in->height, c.h);
    EXPECT_EQ(in->tensor.shape, c.tensor);
  }
}

TEST(DetectionInput, NormalisesPerPlaneAndLeavesPaddingZero) {
  OcrDetectConfig config;
  Image img = solid(800, 600, PixelFormat::Rgb8, 0);
  img.pixels[0] = 255;  // R of pixel (0, 0)
  auto in = prepare_detection_input(img, config);
  ASSERT_TRUE(in);
  const auto& t = in->tensor.data;
  // A plane has the padded 608 rows, not the image's 600, so the green value of a pixel lies 608 *
  // 800 floats after its red one.
  const std::size_t plane = 608 * 800;
  EXPECT_FLOAT_EQ(t[0], 255 * (1 / (0.229f * 255)) - 0.485f / 0.229f);
  EXPECT_FLOAT_EQ(t[plane], -0.456f / 0.224f);  // G of pixel (0, 0)
  // A black image pixel normalises to a negative value, so an exact 0 shows that rows 600 to 607
  // were left as padding and not normalised as black.
  for (std::size_t y = 600; y < 608; ++y) EXPECT_EQ(t[2 * plane + y * 800 + 17], 0.0f);
}

// Storage left from a larger image, full of other values, gives the tensor a
// fresh one would, padding included.
TEST(DetectionInput, ReusedStorageGivesTheSameTensor) {
  OcrDetectConfig config;
  Image img = solid(800, 600, PixelFormat::Rgb8, 0);
  for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<std::uint8_t>(i * 13);
  auto fresh = prepare_detection_input(img, config);
  ASSERT_TRUE(fresh);
  // Larger than the 3 * 608 * 800 floats needed, so the buffer can shrink in place. The fill of
  // 7.5 is far above the 2.25 or so that a full red normalises to, so a leftover would show up in
  // the comparison.
  Tensor used{{1, 3, 1088, 1088}, std::vector<float>(3 * 1088 * 1088, 7.5f)};
  // Taken before the move: the same address afterwards proves the buffer was reused and not
  // allocated again.
  const float* storage = used.data.data();
  auto reused = prepare_detection_input(img, config, std::move(used));
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->tensor.data.data(), storage);
  EXPECT_EQ(reused->tensor.shape, fresh->tensor.shape);
  EXPECT_EQ(reused->tensor.data, fresh->tensor.data);
}

// The scaled image goes straight into the tensor; its values are those of the
// resized image normalised afterwards.
TEST(DetectionInput, ResizesAndNormalisesInOnePass) {
  Image img{1000, 500, PixelFormat::Rgba8, std::vector<std::uint8_t>(1000 * 500 * 4)};
  // The shift by 9 changes the pattern as the index grows, so a mixed-up row or channel gives
  // different values.
  for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
  OcrDetectConfig config;
  auto in = prepare_detection_input(img, config);
  ASSERT_TRUE(in);
  ASSERT_EQ(in->width, 960u);
  ASSERT_EQ(in->height, 480u);
  // The reference path drops alpha first, resizes to 8-bit RGB and normalises last.
  Image rgb{1000, 500, PixelFormat::Rgb8, {}};
  for (std::size_t p = 0; p < 1000 * 500; ++p)
    for (int c = 0; c < 3; ++c) rgb.pixels.push_back(img.pixels[p * 4 + c]);
  Image scaled = lanczos3_resize(rgb, 960, 480);
  std::size_t differing = 0;
  for (int c = 0; c < 3; ++c)
    for (std::size_t y = 0; y < 480; ++y)
      for (std::size_t x = 0; x < 960; ++x) {
        // Compared for exact equality, so the arithmetic has to keep this form: multiply by the
        // reciprocal, then subtract mean / std. Rearranging it may change the last bit of a float.
        float want = scaled.pixels[(y * 960 + x) * 3 + c] * (1 / (config.std[c] * 255)) - config.mean[c] / config.std[c];
        // 480 is already a multiple of 32, so the planes have no padding rows and the plane offset
        // is c * 480 rows.
        if (in->tensor.data[(c * 480 + y) * 960 + x] != want) ++differing;
      }
  EXPECT_EQ(differing, 0u);
}

TEST(DetectionInput, ShortPixelBufferIsAPreprocessingError) {
  Image img = solid(100, 100, PixelFormat::Rgba8);
  // 100 x 100 RGBA needs 40000 bytes; only 100 are left, and this must come back as an error value
  // instead of a read past the end.
  img.pixels.resize(100);
  auto in = prepare_detection_input(img, OcrDetectConfig{});
  ASSERT_FALSE(in);
  EXPECT_EQ(in.error().text(),
            "Preprocessing error: Image resize failed: Pixel type of source image does not match to destination image");
}

// A value equal to the threshold stays 0. A map with fewer values than width * height gives an
// empty mask of full size, even when the values present are above the threshold.
TEST(Binarize, ThresholdIsStrictAndShortMapsAreEmpty) {
  EXPECT_EQ(binarize_map(std::vector<float>{0.3f, 0.31f, 0.0f, 1.0f}, 2, 2, 0.3f),
            (std::vector<std::uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(binarize_map(std::vector<float>{0.9f, 0.9f, 0.9f}, 2, 2, 0.3f), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  // Values past the first map (a second channel) are ignored.
  EXPECT_EQ(binarize_map(std::vector<float>{0.9f, 0.0f, 0.0f}, 1, 2, 0.3f), (std::vector<std::uint8_t>{255, 0}));
}

// Pixels 100 to 109 by 50 to 54 span 9 x 4, so the area is 36 and the perimeter 26. Each side
// moves out by area * ratio / perimeter = 36 * 1.5 / 26, about 2.08. The rectangle rounds
// outwards: 97.92 to 111.08 becomes 97 to 112, width 15, and 47.92 to 56.08 becomes 47 to 57,
// height 10.
TEST(BoxesFromMask, SolidBlockIsUnclippedAroundItsHull) {
  OcrDetectConfig config;
  auto boxes = boxes_from_mask(mask_with(800, 608, {{100, 50, 10, 5}}), unscaled(800, 600), config);
  ASSERT_EQ(boxes.size(), 1u);
  const Quad& q = *boxes[0].quad;
  const float d = 36 * 1.5f / 26;
  EXPECT_NEAR(q[0].x, 100 - d, 1e-3);
  EXPECT_NEAR(q[0].y, 50 - d, 1e-3);
  EXPECT_NEAR(q[1].x, 109 + d, 1e-3);
  EXPECT_NEAR(q[1].y, 50 - d, 1e-3);
  EXPECT_NEAR(q[2].x, 109 + d, 1e-3);
  EXPECT_NEAR(q[2].y, 54 + d, 1e-3);
  EXPECT_NEAR(q[3].x, 100 - d, 1e-3);
  EXPECT_NEAR(q[3].y, 54 + d, 1e-3);
  EXPECT_EQ(boxes[0].rect, (Rect{97, 47, 15, 10}));
  EXPECT_EQ(boxes[0].score, 1.0f);
}

// The read quad is grown from the same hull by 36 * 2.5 / 26, about 3.46, while the rectangle
// stays as it is at ratio 1.5.
TEST(BoxesFromMask, ReadRegionGrowsAtItsOwnRatioWhileTheBoxKeepsTheDetectionRatio) {
  OcrDetectConfig config;
  config.read_unclip_ratio = 2.5f;
  auto boxes = boxes_from_mask(mask_with(800, 608, {{100, 50, 10, 5}}), unscaled(800, 600), config);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rect, (Rect{97, 47, 15, 10}));
  ASSERT_TRUE(boxes[0].read);
  const Quad& r = *boxes[0].read;
  const float d = 36 * 2.5f / 26;
  EXPECT_NEAR(r[0].x, 100 - d, 1e-3);
  EXPECT_NEAR(r[0].y, 50 - d, 1e-3);
  EXPECT_NEAR(r[2].x, 109 + d, 1e-3);
  EXPECT_NEAR(r[2].y, 54 + d, 1e-3);

  // At the detection's own ratio, or without a read ratio, there is no second region.
  for (float ratio : {0.0f, config.unclip_ratio}) {
    config.read_unclip_ratio = ratio;
    auto same = boxes_from_mask(mask_with(800, 608, {{100, 50, 10, 5}}), unscaled(800, 600), config);
    ASSERT_EQ(same.size(), 1u);
    EXPECT_FALSE(same[0].read) << ratio;
  }
}

// Here the rectangle itself follows the larger ratio: 96.54 to 112.46 rounds out to 96 to 113,
// width 17, and 46.54 to 57.46 to 46 to 58, height 12. The quad at the unclip ratio is kept apart
// in returned, which stays empty when the two ratios agree or the region ratio is 0.
TEST(BoxesFromMask, RegionRatioShapesTheBoxWhileTheReturnedBoxKeepsTheUnclipRatio) {
  OcrDetectConfig config;
  config.region_unclip_ratio = 2.5f;
  auto boxes = boxes_from_mask(mask_with(800, 608, {{100, 50, 10, 5}}), unscaled(800, 600), config);
  ASSERT_EQ(boxes.size(), 1u);
  // d = 36 * 2.5 / 26 for the region, 36 * 1.5 / 26 for the box returned.
  EXPECT_EQ(boxes[0].rect, (Rect{96, 46, 17, 12}));
  ASSERT_TRUE(boxes[0].returned);
  const float d = 36 * 1.5f / 26;
  EXPECT_NEAR((*boxes[0].returned)[0].x, 100 - d, 1e-3);
  EXPECT_NEAR((*boxes[0].returned)[2].y, 54 + d, 1e-3);

  for (float ratio : {0.0f, config.unclip_ratio}) {
    config.region_unclip_ratio = ratio;
    auto same = boxes_from_mask(mask_with(800, 608, {{100, 50, 10, 5}}), unscaled(800, 600), config);
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0].rect, (Rect{97, 47, 15, 10})) << ratio;
    EXPECT_FALSE(same[0].returned) << ratio;
  }
}

// Areas are taken between pixel coordinates: 5 x 5 pixels give 4 * 4 = 16 and pass, 3 x 6 give 2 *
// 5 = 10 and are dropped. A one-pixel line has area 0 however long it is.
TEST(BoxesFromMask, SmallAndDegenerateRegionsGiveNoBox) {
  struct Case {
    const char* what;
    Block block;
    std::size_t boxes;
  };
  const Case cases[] = {
      {"5x5 block, area 16", {10, 10, 5, 5}, 1},
      {"3x6 block, area 10", {10, 10, 3, 6}, 0},
      {"single pixel", {10, 10, 1, 1}, 0},
      {"one-pixel line", {10, 10, 20, 1}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(boxes_from_mask(mask_with(64, 64, {c.block}), unscaled(64, 64), OcrDetectConfig{}).size(), c.boxes)
        << c.what;
}

// Neither the border of the hole nor the separate block inside it may add a box of its own.
TEST(BoxesFromMask, RingGivesOneBoxForItsOuterBorder) {
  auto mask = mask_with(64, 64, {{10, 10, 30, 30}});
  for (std::uint32_t y = 15; y < 35; ++y)
    for (std::uint32_t x = 15; x < 35; ++x) mask[y * 64 + x] = 0;
  for (std::uint32_t y = 20; y < 30; ++y)
    for (std::uint32_t x = 20; x < 30; ++x) mask[y * 64 + x] = 255;  // text inside the hole
  EXPECT_EQ(boxes_from_mask(mask, unscaled(64, 64), OcrDetectConfig{}).size(), 1u);
}

TEST(BoxesFromMask, RegionsComeInRasterOrderOfTheirFirstPixel) {
  // The right block starts one row higher, so the scan meets it first.
  auto boxes = boxes_from_mask(mask_with(128, 64, {{10, 21, 20, 8}, {80, 20, 20, 8}}), unscaled(128, 64),
                               OcrDetectConfig{});
  ASSERT_EQ(boxes.size(), 2u);
  // 60 lies between the blocks, which cover x 10 to 29 and 80 to 99, so it tells them apart even
  // after growth.
  EXPECT_GT(boxes[0].rect.left, 60);
  EXPECT_LT(boxes[1].rect.left, 60);
}

TEST(BoxesFromMask, CornersStayInsideTheScaledImageAndMapToTheInput) {
  // Scaled 960 x 540 out of 1920 x 1080; the block touches the right edge.
  MaskGeometry g{960, 544, 960, 540, 1920, 1080};
  // The block at row 100 is met first and becomes boxes[0], the one at the edge; boxes[1] is far
  // enough from the borders that clamping does not touch it.
  auto mask = mask_with(960, 544, {{940, 100, 20, 10}, {100, 200, 40, 10}});
  auto boxes = boxes_from_mask(mask, g, OcrDetectConfig{});
  ASSERT_EQ(boxes.size(), 2u);
  for (const Point& p : *boxes[0].quad) EXPECT_LE(p.x, 1919.0f);
  // Corners stop at the last column, 1919, but the rectangle's right side is exclusive and may
  // reach 1920.
  EXPECT_LE(boxes[0].rect.left + boxes[0].rect.width, 1920u);

  // Away from the edges the mapping is a plain doubling of the scaled corners.
  auto same = boxes_from_mask(mask, MaskGeometry{960, 544, 960, 540, 960, 540}, OcrDetectConfig{});
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR((*boxes[1].quad)[i].x, 2 * (*same[1].quad)[i].x, 1e-3);
    EXPECT_NEAR((*boxes[1].quad)[i].y, 2 * (*same[1].quad)[i].y, 1e-3);
  }
}

TEST(BoxesFromMask, BlocksInThePaddingAreaAreDropped) {
  // Scaled image 40 x 40 inside a 64 x 64 map: a block at x >= 40 lies in the padding.
  MaskGeometry g{64, 64, 40, 40, 40, 40};
  EXPECT_TRUE(boxes_from_mask(mask_with(64, 64, {{44, 10, 10, 10}}), g, OcrDetectConfig{}).empty());
}

// Each box grows by margin * its height above and below and by end_margin * its height left and
// right, is clipped to the image, and is joined with regions it overlaps. Regions come back top to
// bottom.
TEST(FineRegions, BoxesGrowByTheirHeightAndRegionsThatMeetBecomeOne) {
  auto box = [](std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
    TextBox b;
    b.rect = Rect{x, y, w, h};
    return b;
  };
  struct Case {
    const char* name;
    float margin, end_margin;
    std::vector<TextBox> boxes;
    std::vector<Rect> regions;
  };
  // Words 80 wide at x 100 and 210, both 20 high, grow to 80 to 200 and 190 to 310; they overlap
  // by 10 and become one region 230 wide. In the last case boxes two and three overlap and join to
  // x 10 to 80, y 0 to 110, which now overlaps box one, so merging has to repeat until nothing
  // changes.
  const Case cases[] = {
      {"apart, top to bottom", 1.0f, 1.0f, {box(100, 400, 50, 10), box(100, 100, 200, 20)}, {{80, 80, 240, 60}, {90, 390, 70, 30}}},
      {"one line's words", 1.0f, 1.0f, {box(100, 100, 80, 20), box(210, 100, 80, 20)}, {{80, 80, 230, 60}}},
      {"edges that only touch", 0.0f, 0.0f, {box(0, 0, 10, 10), box(10, 0, 10, 10)}, {{0, 0, 10, 10}, {10, 0, 10, 10}}},
      {"further at the ends", 1.0f, 3.0f, {box(100, 100, 200, 20)}, {{40, 80, 320, 60}}},
      {"clipped to the image", 1.0f, 1.0f, {box(5, 990, 300, 20)}, {{0, 970, 325, 30}}},
      // The last two merged reach the first, which neither reached alone.
      {"merged region reaches one passed before", 0.0f, 0.0f, {box(0, 90, 20, 30), box(10, 0, 30, 50), box(30, 40, 50, 70)},
       {{0, 0, 80, 120}}},
  };
  for (const auto& c : cases) EXPECT_EQ(fine_regions(c.boxes, 1000, 1000, c.margin, c.end_margin), c.regions) << c.name;
  // An image without area leaves nothing after clipping, so no region of size zero is returned.
  EXPECT_TRUE(fine_regions({box(0, 0, 10, 10)}, 0, 0, 1.0f, 1.0f).empty());
}

// Top-left is the smallest x + y: (1, 1) and (0, 2) both sum to 2, and the earlier one is taken.
// (0, 2) has the smallest x - y, -2, and becomes corner 3.
TEST(OrderCorners, EarlierPointWinsTies) {
  // (0, 2) and (2, 0) share x + y with (1, 1); the first stored is top-left.
  Quad q = {Point{1, 1}, Point{4, 0}, Point{4, 4}, Point{0, 2}};
  Quad o = order_corners(q);
  EXPECT_EQ(o[0].x, 1);
  EXPECT_EQ(o[0].y, 1);
  EXPECT_EQ(o[3].x, 0);  // smallest x - y
}

}  // namespace
}  // namespace norlet::recognition
