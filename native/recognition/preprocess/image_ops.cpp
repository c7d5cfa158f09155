#include "recognition/preprocess/image_ops.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace norlet::recognition {

std::uint32_t round_to_u32(double value) {
  if (!(value > 0)) return 0;
  double r = std::round(value);
  if (r >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

Image to_rgb(const Image& image) {
  Image out{image.width, image.height, PixelFormat::Rgb8, {}};
  std::size_t n = std::size_t{image.width} * image.height;
  out.pixels.assign(n * 3, 0);
  const std::uint32_t ch = channel_count(image.format);
  std::size_t available = std::min(n, image.pixels.size() / ch);
  if (image.format == PixelFormat::Rgb8) {
    std::copy_n(image.pixels.begin(), available * 3, out.pixels.begin());
    return out;
  }
  for (std::size_t i = 0; i < available; ++i) {
    const std::uint8_t* p = &image.pixels[i * ch];
    std::uint8_t* q = &out.pixels[i * 3];
    if (ch == 1) {
      q[0] = q[1] = q[2] = p[0];
    } else {
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
    }
  }
  return out;
}

namespace {

constexpr double kLanczosWindow = 3.0;

double sinc(double x) {
  if (x == 0.0) return 1.0;
  double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double lanczos3(double x) {
  if (x < -kLanczosWindow || x >= kLanczosWindow) return 0.0;
  return sinc(x) * sinc(x / kLanczosWindow);
}

// Taps of one output coordinate: first source index and normalised weights.
struct Taps {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<float> weights;  // max_count per output coordinate
  std::uint32_t max_count = 0;
};

Taps make_taps(std::uint32_t src, std::uint32_t dst) {
  Taps t;
  double ratio = static_cast<double>(src) / dst;
  double filter_scale = std::max(ratio, 1.0);
  double support = kLanczosWindow * filter_scale;
  t.max_count = static_cast<std::uint32_t>(std::ceil(support) * 2 + 1);
  t.first.resize(dst);
  t.count.resize(dst);
  t.weights.assign(std::size_t{dst} * t.max_count, 0.0f);
  std::vector<double> w(t.max_count);
  for (std::uint32_t i = 0; i < dst; ++i) {
    double center = (i + 0.5) * ratio;
    auto lo = static_cast<std::int64_t>(std::floor(center - support));
    auto hi = static_cast<std::int64_t>(std::ceil(center + support));
    lo = std::max<std::int64_t>(lo, 0);
    hi = std::min<std::int64_t>(hi, src);
    std::uint32_t n = static_cast<std::uint32_t>(std::min<std::int64_t>(hi - lo, t.max_count));
    double sum = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
      w[k] = lanczos3((lo + k + 0.5 - center) / filter_scale);
      sum += w[k];
    }
    t.first[i] = static_cast<std::uint32_t>(lo);
    t.count[i] = n;
    for (std::uint32_t k = 0; k < n; ++k)
      t.weights[std::size_t{i} * t.max_count + k] = static_cast<float>(sum != 0 ? w[k] / sum : 0.0);
  }
  return t;
}

// Horizontal pass into floats, then vertical pass; each output row is rounded
// to 8 bits (Out interleaved channels) and handed to `store(y, row)`. Reads the
// first Out of every Ch channels.
template <std::uint32_t Ch, std::uint32_t Out, typename Store>
void resample(const Image& src, const Taps& tx, const Taps& ty, std::uint32_t width, std::uint32_t height,
              Store&& store) {
  std::vector<float> mid(std::size_t{src.height} * width * Out);
  for (std::uint32_t y = 0; y < src.height; ++y) {
    const std::uint8_t* row = &src.pixels[std::size_t{y} * src.width * Ch];
    float* dst = &mid[std::size_t{y} * width * Out];
    for (std::uint32_t x = 0; x < width; ++x) {
      const float* w = &tx.weights[std::size_t{x} * tx.max_count];
      const std::uint8_t* p = row + std::size_t{tx.first[x]} * Ch;
      float acc[Out] = {};
      for (std::uint32_t k = 0, n = tx.count[x]; k < n; ++k)
        for (std::uint32_t c = 0; c < Out; ++c) acc[c] += w[k] * p[k * Ch + c];
      for (std::uint32_t c = 0; c < Out; ++c) dst[x * Out + c] = acc[c];
    }
  }
  const std::size_t stride = std::size_t{width} * Out;
  std::vector<float> acc(stride);
  std::vector<std::uint8_t> bytes(stride);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const float* w = &ty.weights[std::size_t{y} * ty.max_count];
    for (std::uint32_t k = 0; k < ty.count[y]; ++k) {
      const float* row = &mid[std::size_t{ty.first[y] + k} * stride];
      const float wk = w[k];
      for (std::size_t i = 0; i < stride; ++i) acc[i] += wk * row[i];
    }
    for (std::size_t i = 0; i < stride; ++i) {
      float v = std::nearbyint(acc[i]);
      bytes[i] = static_cast<std::uint8_t>(v <= 0.0f ? 0.0f : v >= 255.0f ? 255.0f : v);
    }
    store(y, bytes.data());
  }
}

}  // namespace

Image lanczos3_resize(const Image& input, std::uint32_t width, std::uint32_t height) {
  std::optional<Image> converted;
  if (input.format == PixelFormat::Gray8) converted = to_rgb(input);
  const Image& src = converted ? *converted : input;
  const std::uint32_t ch = channel_count(src.format);
  Image out{width, height, src.format, {}};
  out.pixels.assign(std::size_t{width} * height * ch, 0);
  if (src.width == 0 || src.height == 0 || width == 0 || height == 0) return out;
  if (src.pixels.size() < src.expected_size()) return out;

  Taps tx = make_taps(src.width, width);
  Taps ty = make_taps(src.height, height);
  const std::size_t stride = std::size_t{width} * ch;
  auto store = [&](std::uint32_t y, const std::uint8_t* row) { std::copy_n(row, stride, &out.pixels[y * stride]); };
  if (ch == 4) resample<4, 4>(src, tx, ty, width, height, store);
  else resample<3, 3>(src, tx, ty, width, height, store);
  return out;
}

bool lanczos3_resize_normalized(const Image& image, std::uint32_t width, std::uint32_t height,
                                const NormalizedPlanes& out) {
  if (image.format == PixelFormat::Gray8 || image.width == 0 || image.height == 0 || width == 0 || height == 0 ||
      image.pixels.size() < image.expected_size())
    return false;
  Taps tx = make_taps(image.width, width);
  Taps ty = make_taps(image.height, height);
  auto store = [&](std::uint32_t y, const std::uint8_t* row) {
    for (std::size_t c = 0; c < 3; ++c) {
      float* dst = out.planes[c] + std::size_t{y} * out.row_stride;
      const float scale = out.scale[c], shift = out.shift[c];
      for (std::uint32_t x = 0; x < width; ++x) dst[x] = row[x * 3 + c] * scale + shift;
    }
  };
  // Alpha is never read: the colour channels are resampled independently.
  if (image.format == PixelFormat::Rgba8) resample<4, 3>(image, tx, ty, width, height, store);
  else resample<3, 3>(image, tx, ty, width, height, store);
  return true;
}

Image turn_image(const Image& image, Turn turn) {
  Image rgb = to_rgb(image);
  const std::uint32_t w = rgb.width, h = rgb.height;
  Image out{turn == Turn::Half ? w : h, turn == Turn::Half ? h : w, PixelFormat::Rgb8, {}};
  out.pixels.resize(rgb.pixels.size());
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t nx, ny;
      switch (turn) {
        case Turn::CounterClockwise90: nx = y; ny = w - 1 - x; break;  // top-right becomes top-left
        case Turn::Half: nx = w - 1 - x; ny = h - 1 - y; break;
        case Turn::Clockwise90: default: nx = h - 1 - y; ny = x; break;  // top-left becomes top-right
      }
      const std::uint8_t* p = &rgb.pixels[(std::size_t{y} * w + x) * 3];
      std::uint8_t* q = &out.pixels[(std::size_t{ny} * out.width + nx) * 3];
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
    }
  }
  return out;
}

}  // namespace norlet::recognition
