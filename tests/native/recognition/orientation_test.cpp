/*
 * Tests the page orientation stage from both ends: preparing an image for the model, reading the
 * scores it returns, and turning an image by the resulting angle. No model is run; scores and
 * pixels are made by hand. Images whose colours hold their own coordinates let a crop or a turn be
 * checked by reading one pixel.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "recognition/ori/orientation.h"
#include "recognition/preprocess/image_ops.h"

namespace norlet::recognition {
namespace {

Tensor scores(std::vector<float> v) { return Tensor{{1, v.size()}, v}; }

// Each pixel's R, G, B carry its x, y and a fixed 7, so turns are easy to check.
Image coordinates(std::uint32_t w, std::uint32_t h) {
  Image img{w, h, PixelFormat::Rgb8, {}};
  // Coordinates are stored in a byte and wrap at 256, so sides of up to 256 keep them distinct.
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) img.pixels.insert(img.pixels.end(), {std::uint8_t(x), std::uint8_t(y), 7});
  return img;
}

// Steps three bytes per pixel, so it fits Rgb8 images and not ones with alpha. The result is the
// pair of stored x and y.
std::pair<int, int> at(const Image& img, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &img.pixels[(std::size_t{y} * img.width + x) * 3];
  return {p[0], p[1]};
}

TEST(OrientationOutput, SoftmaxPicksTheClassAndItsAngle) {
  struct Case {
    std::vector<float> scores;
    std::vector<std::int32_t> angles;
    std::int32_t angle;
    float confidence;
  };
  const Case cases[] = {
      {{0, 0, 2, 0}, {0, 90, 180, 270}, 180, 0.711f},
      {{1, 1, 0, 0}, {0, 90, 180, 270}, 90, 0.366f},   // the last of equal maxima wins
      {{0, 3}, {0, 90, 180, 270}, 180, 0.953f},        // two classes without matching angles
      {{0, 0, 5, 0}, {}, 180, 0.980f},                 // four classes without angles: 90 per class
      {{0, 0, 5}, {0, 90, 180, 270}, 2, 0.987f},       // otherwise the class number itself
  };
  for (const auto& c : cases) {
    OcrOrientationConfig config;
    config.angles = c.angles;
    auto o = orientation_from_output(scores(c.scores), config);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->angle, c.angle);
    EXPECT_NEAR(o->confidence, c.confidence, 1e-3);
  }
}

TEST(OrientationOutput, MalformedOutputsAreErrors) {
  OcrOrientationConfig config;
  const std::pair<Tensor, std::string> cases[] = {
      {Tensor{{}, {1.0f}}, "Postprocessing error: Orientation model output shape is empty"},
      {Tensor{{1, 0}, {}}, "Postprocessing error: Orientation model output classes is zero"},
      {Tensor{{1, 4}, {}}, "Postprocessing error: Orientation model output data is empty"},
      {Tensor{{1, 4}, {1, 2}}, "Postprocessing error: Orientation model output data size mismatch"},
  };
  for (const auto& [t, text] : cases) {
    auto o = orientation_from_output(t, config);
    ASSERT_FALSE(o);
    EXPECT_EQ(o.error().text(), text);
  }
}

TEST(OrientationInput, CentreCropWithoutKeepAspect) {
  Image img = coordinates(250, 125);
  // The source is 250 wide so that its coordinates fit in a byte; enlarging it afterwards gives a
  // big image whose colours still follow position.
  img = lanczos3_resize(img, 1000, 500);
  OcrOrientationConfig config;
  auto prepared = prepare_orientation_image(img, config);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->width, 224u);
  EXPECT_EQ(prepared->height, 224u);
  // The shorter side goes to 256, and the 224 x 224 centre is cut out, starting at (512 - 224) / 2
  // = 144 and (256 - 224) / 2 = 16.
  Image scaled = lanczos3_resize(img, 512, 256);
  EXPECT_EQ(at(*prepared, 0, 0), at(scaled, 144, 16));
  EXPECT_EQ(at(*prepared, 223, 223), at(scaled, 144 + 223, 16 + 223));
}

TEST(OrientationInput, KeepAspectLetterboxesAtTheLeftInBlueGreenRedPlanes) {
  Image img{100, 300, PixelFormat::Rgb8, {}};
  for (int i = 0; i < 100 * 300; ++i) img.pixels.insert(img.pixels.end(), {255, 0, 0});  // pure red
  OcrOrientationConfig config;
  config.keep_aspect = true;
  auto t = prepare_orientation_input(img, config);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->shape, (std::vector<std::size_t>{1, 3, 224, 224}));
  const std::size_t plane = 224 * 224;
  EXPECT_FLOAT_EQ(t->data[0], -1.0f);             // blue plane first
  EXPECT_FLOAT_EQ(t->data[2 * plane], 1.0f);      // red plane last
  // The height of 300 shrinks to 224, and 100 * 224 / 300 = 74.67 rounds to 75, so column 74 is
  // the last of the picture and the rest of the row is padding of 0.
  EXPECT_FLOAT_EQ(t->data[2 * plane + 74], 1.0f);  // 75 columns wide
  for (std::size_t x = 75; x < 224; ++x) EXPECT_EQ(t->data[2 * plane + 100 * 224 + x], 0.0f);
}

TEST(OrientationInput, ZeroTargetSizeIsAnError) {
  OcrOrientationConfig config;
  config.input_width = 0;
  auto t = prepare_orientation_input(coordinates(10, 10), config);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().text(), "Preprocessing error: Target size must be greater than zero");
}

TEST(RotateForAngle, QuarterAndHalfTurns) {
  Image img = coordinates(3, 2);
  // Positive angles turn counter-clockwise, and a quarter turn swaps the sides: 3 x 2 becomes 2 x
  // 3.
  Image ccw = rotate_for_angle(img, 90);
  EXPECT_EQ(ccw.width, 2u);
  EXPECT_EQ(ccw.height, 3u);
  EXPECT_EQ(at(ccw, 0, 0), (std::pair{2, 0}));  // the top-right corner became the top-left
  Image cw = rotate_for_angle(img, -90);
  EXPECT_EQ(at(cw, 1, 0), (std::pair{0, 0}));  // the top-left corner became the top-right
  Image half = rotate_for_angle(img, 180);
  EXPECT_EQ(at(half, 0, 0), (std::pair{2, 1}));
  Image rgba{1, 1, PixelFormat::Rgba8, {1, 2, 3, 4}};
  // 45 is no quarter or half turn, and the image keeps its alpha channel; a real turn returns
  // Rgb8, so callers cannot count on the format staying the same.
  EXPECT_EQ(rotate_for_angle(rgba, 45).format, PixelFormat::Rgba8);
  EXPECT_EQ(rotate_for_angle(rgba, 180).format, PixelFormat::Rgb8);
}

}  // namespace
}  // namespace norlet::recognition
