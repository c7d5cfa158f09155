#include <gtest/gtest.h>

#include "recognition/preprocess/image_ops.h"

namespace norlet::recognition {
namespace {

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

// The resampler splits rows across threads and sums taps in vector lanes;
// its bytes must stay those of the plain separable loops (one multiply and
// one add per tap, in order) that the detection thresholds were tuned on.
// The digests were taken from those loops. The cases: every tap slot of the
// row ring in use (1440p), the usual 1080p screen, an upscale with odd sizes,
// a wide strip of few rows, and an image smaller than one band.
TEST(Lanczos3Resize, GivesTheBytesOfThePlainLoops) {
  struct Case {
    std::uint32_t w, h;
    PixelFormat format;
    std::uint32_t out_w, out_h;
    std::uint64_t digest;
  };
  const Case cases[] = {
      {2560, 1440, PixelFormat::Rgba8, 960, 540, 0x65691296e92e0c76ull},
      {2560, 1440, PixelFormat::Rgb8, 960, 540, 0x788c3c3899ef879cull},
      {1920, 1080, PixelFormat::Rgba8, 960, 540, 0x5aaeaa873edbcf27ull},
      {37, 23, PixelFormat::Rgb8, 101, 77, 0x8b42c4635a5f285eull},
      {3000, 40, PixelFormat::Rgb8, 960, 13, 0xb4b4d078f73a788eull},
      {5, 3, PixelFormat::Rgba8, 2, 7, 0xc739dec49412a51bull},
  };
  for (const Case& c : cases) {
    Image img{c.w, c.h, c.format, {}};
    img.pixels.resize(img.expected_size());
    for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
    EXPECT_EQ(fnv1a(lanczos3_resize(img, c.out_w, c.out_h).pixels), c.digest)
        << c.w << "x" << c.h << " -> " << c.out_w << "x" << c.out_h;
  }
}

}  // namespace
}  // namespace norlet::recognition
