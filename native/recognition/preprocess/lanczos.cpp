// Separable Lanczos3 resampling. The arithmetic is that of the plain loops
// (one multiply and one add per tap, taps in order, no fused multiply-add), so
// the vector lanes and row bands below change the speed, never a value.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "recognition/preprocess/image_ops.h"

namespace norlet::recognition {

namespace {

constexpr double kLanczosWindow = 3.0;

// Output rows are split into at most this many bands, one thread each; the
// same count as the inference threads, so a resize uses the cores a run does.
constexpr unsigned kResizeThreads = 4;
// Below this many output values a band is not worth a thread.
constexpr std::size_t kValuesPerBand = 64 * 1024;

// Four floats: one pixel (R, G, B and alpha or a spare lane) or four values of a row.
typedef float V4 __attribute__((vector_size(16)));

V4 load4(const float* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store4(float* p, V4 v) { std::memcpy(p, &v, sizeof v); }

// One source row as four floats per pixel; a three-channel row gets a zero
// fourth lane. On x86-64 four-channel rows convert sixteen bytes at a time.
template <std::uint32_t Ch>
void widen_row(const std::uint8_t* row, std::uint32_t width, float* pixels) {
  if constexpr (Ch == 4) {
    const std::size_t n = std::size_t{width} * 4;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
      const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
      _mm_storeu_ps(pixels + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
      _mm_storeu_ps(pixels + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
      _mm_storeu_ps(pixels + i + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
      _mm_storeu_ps(pixels + i + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
    }
#endif
    for (; i < n; ++i) pixels[i] = row[i];
  } else {
    for (std::uint32_t x = 0; x < width; ++x)
      for (std::uint32_t c = 0; c < Ch; ++c) pixels[x * 4 + c] = row[x * Ch + c];
  }
}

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

// Horizontal pass of one source row: `pixels` holds the row as four floats
// per pixel; output pixel x (its first Out lanes) goes to dst + x * Out. Four
// pixels with the same tap count are summed side by side, which keeps four
// independent add chains busy; each pixel still adds its taps in order.
template <std::uint32_t Out>
void horizontal_row(const float* pixels, const Taps& tx, std::uint32_t width, float* dst) {
  auto one = [&](std::uint32_t x) {
    const float* w = &tx.weights[std::size_t{x} * tx.max_count];
    const float* p = pixels + std::size_t{tx.first[x]} * 4;
    V4 acc = {};
    for (std::uint32_t k = 0, n = tx.count[x]; k < n; ++k) acc += w[k] * load4(p + k * 4);
    return acc;
  };
  // Writing four lanes where Out is 3 spills into the next pixel, written
  // after it; the row buffer needs one spare float after the last pixel.
  std::uint32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const std::uint32_t n = tx.count[x];
    if (tx.count[x + 1] != n || tx.count[x + 2] != n || tx.count[x + 3] != n) {
      for (std::uint32_t i = 0; i < 4; ++i) store4(dst + (x + i) * Out, one(x + i));
      continue;
    }
    const float* w0 = &tx.weights[std::size_t{x} * tx.max_count];
    const float* w1 = w0 + tx.max_count;
    const float* w2 = w1 + tx.max_count;
    const float* w3 = w2 + tx.max_count;
    const float* p0 = pixels + std::size_t{tx.first[x]} * 4;
    const float* p1 = pixels + std::size_t{tx.first[x + 1]} * 4;
    const float* p2 = pixels + std::size_t{tx.first[x + 2]} * 4;
    const float* p3 = pixels + std::size_t{tx.first[x + 3]} * 4;
    V4 a0 = {}, a1 = {}, a2 = {}, a3 = {};
    for (std::uint32_t k = 0; k < n; ++k) {
      a0 += w0[k] * load4(p0 + k * 4);
      a1 += w1[k] * load4(p1 + k * 4);
      a2 += w2[k] * load4(p2 + k * 4);
      a3 += w3[k] * load4(p3 + k * 4);
    }
    store4(dst + x * Out, a0);
    store4(dst + (x + 1) * Out, a1);
    store4(dst + (x + 2) * Out, a2);
    store4(dst + (x + 3) * Out, a3);
  }
  for (; x < width; ++x) store4(dst + x * Out, one(x));
}

// Rounds to the nearest integer, halves to even (as nearbyint in the default
// rounding mode), for |v| < 2^22, then limits to 0..255.
constexpr float kRoundMagic = 12582912.0f;  // 1.5 * 2^23

V4 round_to_byte_range(V4 v) {
  V4 r = (v + kRoundMagic) - kRoundMagic;
  const V4 zero = {}, top = {255.0f, 255.0f, 255.0f, 255.0f};
  r = r <= zero ? zero : r;
  return r >= top ? top : r;
}

float round_to_byte_range(float v) {
  float r = (v + kRoundMagic) - kRoundMagic;
  return r <= 0.0f ? 0.0f : r >= 255.0f ? 255.0f : r;
}

// Vertical pass of one output row: sum of rows[k] * w[k] over the taps in
// order, rounded to bytes. Sixteen values at a time stay in registers over
// all taps.
void vertical_row(const float* const* rows, const float* w, std::uint32_t n, std::size_t stride, std::uint8_t* out) {
  std::size_t i = 0;
  for (; i + 16 <= stride; i += 16) {
    V4 a0 = {}, a1 = {}, a2 = {}, a3 = {};
    for (std::uint32_t k = 0; k < n; ++k) {
      const float* r = rows[k] + i;
      const float wk = w[k];
      a0 += wk * load4(r);
      a1 += wk * load4(r + 4);
      a2 += wk * load4(r + 8);
      a3 += wk * load4(r + 12);
    }
    const V4 parts[4] = {round_to_byte_range(a0), round_to_byte_range(a1), round_to_byte_range(a2),
                         round_to_byte_range(a3)};
    for (int j = 0; j < 4; ++j)
      for (int l = 0; l < 4; ++l) out[i + j * 4 + l] = static_cast<std::uint8_t>(parts[j][l]);
  }
  for (; i < stride; ++i) {
    float acc = 0.0f;
    for (std::uint32_t k = 0; k < n; ++k) acc += w[k] * rows[k][i];
    out[i] = static_cast<std::uint8_t>(round_to_byte_range(acc));
  }
}

// Output rows [y0, y1): the source rows they need pass horizontally into a
// ring of max_count rows (each row once, as the taps move down), then each
// output row is summed from the ring and handed to `store(y, row)`.
template <std::uint32_t Ch, std::uint32_t Out, typename Store>
void resample_band(const Image& src, const Taps& tx, const Taps& ty, std::uint32_t width, std::uint32_t y0,
                   std::uint32_t y1, Store& store) {
  const std::size_t stride = std::size_t{width} * Out;
  const std::size_t pitch = stride + 4;  // the spare float of horizontal_row, rows kept 16-byte apart
  const std::uint32_t ring_rows = ty.max_count;
  std::vector<float> ring(ring_rows * pitch);
  std::vector<float> pixels(std::size_t{src.width} * 4, 0.0f);
  std::vector<const float*> rows(ty.max_count);
  std::vector<std::uint8_t> bytes(stride);
  std::uint32_t next = ty.first[y0];  // next source row to pass horizontally
  for (std::uint32_t y = y0; y < y1; ++y) {
    const std::uint32_t first = ty.first[y], n = ty.count[y];
    for (next = std::max(next, first); next < first + n; ++next) {
      widen_row<Ch>(&src.pixels[std::size_t{next} * src.width * Ch], src.width, pixels.data());
      horizontal_row<Out>(pixels.data(), tx, width, &ring[(next % ring_rows) * pitch]);
    }
    for (std::uint32_t k = 0; k < n; ++k) rows[k] = &ring[((first + k) % ring_rows) * pitch];
    vertical_row(rows.data(), &ty.weights[std::size_t{y} * ty.max_count], n, stride, bytes.data());
    store(y, bytes.data());
  }
}

// Horizontal pass into floats, then vertical pass; each output row is rounded
// to 8 bits (Out interleaved channels) and handed to `store(y, row)`, rows of
// different bands from different threads. Reads the first Out of every Ch channels.
template <std::uint32_t Ch, std::uint32_t Out, typename Store>
void resample(const Image& src, const Taps& tx, const Taps& ty, std::uint32_t width, std::uint32_t height,
              Store&& store) {
  const std::size_t values = std::size_t{width} * height * Out;
  const unsigned hardware = std::max(std::thread::hardware_concurrency(), 1u);
  const auto bands = static_cast<std::uint32_t>(
      std::clamp<std::size_t>(values / kValuesPerBand, 1, std::min({kResizeThreads, hardware, height})));
  std::vector<std::jthread> helpers;
  helpers.reserve(bands - 1);
  for (std::uint32_t b = 1; b < bands; ++b) {
    const std::uint32_t y0 = height * b / bands, y1 = height * (b + 1) / bands;
    try {
      helpers.emplace_back([&, y0, y1] { resample_band<Ch, Out>(src, tx, ty, width, y0, y1, store); });
    } catch (const std::system_error&) {
      resample_band<Ch, Out>(src, tx, ty, width, y0, y1, store);  // no thread to spare: this one does it
    }
  }
  resample_band<Ch, Out>(src, tx, ty, width, 0, height / bands, store);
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

}  // namespace norlet::recognition
