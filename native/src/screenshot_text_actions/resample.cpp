/*
 * Scales an RGBA image in two passes, along rows into a float buffer and then along columns back
 * to bytes. make_taps works out for one axis which source pixels feed each output pixel and with
 * what weight, so the pixel loops only multiply and add. Alpha is filtered like the colours,
 * without premultiplying. resample checks both sizes before it allocates anything.
 */
#include "screenshot_text_actions/resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace norlet::screenshot_text_actions {
namespace {

constexpr double kLobes = 3.0;

// The sinc function under a wider sinc window, zero from a distance of 3 on. At the centre the
// quotient would be 0/0, so its limit 1 is returned.
double lanczos(double x) {
  x = std::fabs(x);
  if (x < 1e-12) return 1.0;
  if (x >= kLobes) return 0.0;
  const double px = std::numbers::pi * x;
  return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

double triangle(double x) {
  x = std::fabs(x);
  return x < 1.0 ? 1.0 - x : 0.0;
}

// For each output index: the first source index and the normalised weights.
struct Taps {
  std::vector<std::uint32_t> first;
  // Weights in use for the output index; fewer than `width` where the image edge cuts the window.
  std::vector<std::uint32_t> count;
  std::vector<float> weights;  // `width` weights per output index
  std::uint32_t width = 0;
};

Taps make_taps(std::uint32_t src, std::uint32_t dst, Filter filter) {
  const double radius = filter == Filter::Lanczos3 ? kLobes : 1.0;
  auto kernel = filter == Filter::Lanczos3 ? lanczos : triangle;
  const double scale = double(src) / dst;
  // When shrinking, the kernel is stretched by the scale so that skipped source pixels still
  // contribute, which limits aliasing; when enlarging, it keeps its own size. Lanczos3 from 100 to
  // 50 has scale 2, support 6 and room for 13 weights.
  const double support = radius * std::max(1.0, scale);
  const double filter_scale = std::max(1.0, scale);
  Taps t;
  t.width = static_cast<std::uint32_t>(std::ceil(support)) * 2 + 1;
  t.first.resize(dst);
  t.count.resize(dst);
  t.weights.assign(std::size_t{dst} * t.width, 0.0f);
  for (std::uint32_t i = 0; i < dst; ++i) {
    // Pixel centres lie at half positions; without the 0.5 the picture would shift. From 4 to 2
    // pixels the centres are 1 and 3.
    const double centre = (i + 0.5) * scale;
    const auto lo = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - support)));
    // The range [lo, hi) is clamped to the source, so the pixel loops can follow first and count
    // without bounds checks.
    const auto hi = static_cast<std::int64_t>(std::min<double>(src, std::ceil(centre + support)));
    double sum = 0;
    std::uint32_t n = 0;
    for (std::int64_t j = lo; j < hi && n < t.width; ++j, ++n) {
      double w = kernel((double(j) + 0.5 - centre) / filter_scale);
      t.weights[std::size_t{i} * t.width + n] = static_cast<float>(w);
      sum += w;
    }
    // Makes the weights add up to 1, so flat areas keep their brightness even where the window is
    // cut. Triangle from 4 to 2, output 0: raw weights 0.75, 0.75 and 0.25 sum to 1.75 and become
    // about 0.43, 0.43 and 0.14.
    if (sum != 0) {
      for (std::uint32_t k = 0; k < n; ++k) t.weights[std::size_t{i} * t.width + k] /= static_cast<float>(sum);
    }
    t.first[i] = static_cast<std::uint32_t>(lo);
    t.count[i] = n;
  }
  return t;
}

// Lanczos weights are negative between distances 1 and 2, so sums near hard edges can leave
// 0..255. Without the clamp, 260 would wrap to 4.
std::uint8_t clamp_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

std::uint32_t scaled_side(double factor, std::uint32_t side) {
  // The minimum matters for thin images: a side of 1 at factor 0.25 rounds to 0, which resample
  // refuses.
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(factor * side)));
}

std::expected<CapturedImage, std::string> resample(const CapturedImage& image, std::uint32_t width,
                                                   std::uint32_t height, Filter filter) {
  // Widened before multiplying; in 32 bits, 65536 x 65536 would wrap to 0.
  const std::uint64_t src_pixels = std::uint64_t{image.width} * image.height;
  if (!image.width || !image.height || image.rgba.size() != src_pixels * 4) {
    return std::unexpected(std::string("image size does not match its pixels"));
  }
  if (!width || !height || src_pixels > kMaxPixels || std::uint64_t{width} * height > kMaxPixels) {
    return std::unexpected(std::string("image is too large to resample"));
  }
  const Taps horizontal = make_taps(image.width, width, filter);
  const Taps vertical = make_taps(image.height, height, filter);
  // Rows first into a float buffer of the new width, then columns.
  std::vector<float> mid(std::size_t{width} * image.height * 4);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.rgba.data() + std::size_t{y} * image.width * 4;
    float* out = mid.data() + std::size_t{y} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      const float* w = horizontal.weights.data() + std::size_t{x} * horizontal.width;
      const std::uint8_t* p = row + std::size_t{horizontal.first[x]} * 4;
      for (std::uint32_t k = 0; k < horizontal.count[x]; ++k, p += 4) {
        for (int c = 0; c < 4; ++c) acc[c] += w[k] * p[c];
      }
      // Left unrounded and unclamped, so precision is lost only once, after the column pass.
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = acc[c];
    }
  }
  CapturedImage result{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height};
  for (std::uint32_t y = 0; y < height; ++y) {
    const float* w = vertical.weights.data() + std::size_t{y} * vertical.width;
    std::uint8_t* out = result.rgba.data() + std::size_t{y} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (std::uint32_t k = 0; k < vertical.count[y]; ++k) {
        // Each tap is one row of mid, so k moves down a column in steps of width x 4 floats.
        const float* p = mid.data() + (std::size_t{vertical.first[y] + k} * width + x) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += w[k] * p[c];
      }
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = clamp_byte(acc[c]);
    }
  }
  return result;
}

}  // namespace norlet::screenshot_text_actions
