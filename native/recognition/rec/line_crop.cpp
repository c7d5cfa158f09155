/*
 * Grows text boxes, works out how wide a line becomes at a given height, and draws lines into a
 * batch tensor. build_line_batch_into sizes the tensor for the widest line and has
 * warp_line_into_batch fill one slot per box. The drawing runs from target to source: a homography
 * maps each output pixel back into the image, where four neighbours are blended and normalised. A
 * box without a usable quad is drawn from its rectangle, and the first line that cannot be drawn
 * ends the batch with an error.
 */
#include "recognition/rec/line_crop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/try.h"

namespace norlet::recognition {

namespace {

constexpr float kEpsilon = std::numeric_limits<float>::epsilon();
constexpr std::uint32_t kMinLineWidth = 2;

// The upper bound is the last pixel index; sizes 0 and 1 both give 0, so it never falls below the
// lower bound, which std::clamp requires.
float clamp_side(float v, std::uint32_t size) {
  return std::clamp(v, 0.0f, size >= 2 ? static_cast<float>(size - 1) : 0.0f);
}

float distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

using Matrix3 = std::array<double, 9>;

// Homography taking the destination corners to the source corners, i.e. the
// inverse of the source-to-line projection; empty when the corners are degenerate.
std::optional<Matrix3> line_to_source(const Quad& src, std::uint32_t w, std::uint32_t h) {
  // Corner i of the quad is paired with corner i here, so the quad must run top left, top right,
  // bottom right, bottom left. Corners sit on the first and last pixel, so a width of 1 would
  // collapse them.
  const double dst[4][2] = {{0, 0}, {double(w) - 1, 0}, {double(w) - 1, double(h) - 1}, {0, double(h) - 1}};
  double a[8][9] = {};
  for (int i = 0; i < 4; ++i) {
    // With m[8] fixed at 1, u = (m0 x + m1 y + m2) / (m6 x + m7 y + 1). Multiplied out, each
    // corner gives one linear equation for u and one for v: eight equations for eight unknowns.
    double x = dst[i][0], y = dst[i][1], u = src[i].x, v = src[i].y;
    double r0[9] = {x, y, 1, 0, 0, 0, -x * u, -y * u, u};
    double r1[9] = {0, 0, 0, x, y, 1, -x * v, -y * v, v};
    std::copy(r0, r0 + 9, a[2 * i]);
    std::copy(r1, r1 + 9, a[2 * i + 1]);
  }
  // Gauss-Jordan elimination with row pivoting: each column is cleared above and below its pivot,
  // so every unknown is a single division afterwards.
  for (int col = 0; col < 8; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 8; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (std::fabs(a[pivot][col]) < 1e-10) return std::nullopt;
    std::swap(a[pivot], a[col]);
    for (int r = 0; r < 8; ++r) {
      if (r == col) continue;
      double f = a[r][col] / a[col][col];
      for (int k = col; k < 9; ++k) a[r][k] -= f * a[col][k];
    }
  }
  Matrix3 m;
  for (int i = 0; i < 8; ++i) m[i] = a[i][8] / a[i][i];
  m[8] = 1;
  // The equations can be solvable and the map still flat, as can happen when three source corners
  // lie on one line. A NaN compares false in the pivot test, hence the isfinite here.
  double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
               m[2] * (m[3] * m[7] - m[4] * m[6]);
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
  return m;
}

std::uint8_t to_byte(float v) {
  if (!(v < 255.0f)) return 255;  // also NaN
  if (v <= 0.0f) return 0;
  return static_cast<std::uint8_t>(v);
}

}  // namespace

void pad_text_box(TextBox& box, std::uint32_t padding, std::uint32_t image_width, std::uint32_t image_height) {
  const std::int64_t p = padding;
  Rect& r = box.rect;
  std::int64_t new_left = std::max<std::int64_t>(r.left - p, 0);
  std::int64_t new_top = std::max<std::int64_t>(r.top - p, 0);
  // The far edges need the old left and top, so they are taken before those are overwritten. With
  // left 2, width 30 and padding 5, the new left is 0 and right is 37, so the width becomes 37.
  std::uint32_t right = std::min(static_cast<std::uint32_t>(r.left + p + r.width), image_width);
  std::uint32_t bottom = std::min(static_cast<std::uint32_t>(r.top + p + r.height), image_height);
  std::uint32_t nl = static_cast<std::uint32_t>(new_left), nt = static_cast<std::uint32_t>(new_top);
  r.width = right > nl ? right - nl : 1;
  r.height = bottom > nt ? bottom - nt : 1;
  r.left = static_cast<std::int32_t>(new_left);
  r.top = static_cast<std::int32_t>(new_top);

  // Without padding the rectangle has still been clipped to the image, but the quad stays as it
  // was.
  if (!box.quad || padding == 0) return;
  Quad& q = *box.quad;
  Point c{0, 0};
  for (const Point& pt : q) {
    c.x += pt.x;
    c.y += pt.y;
  }
  c.x *= 0.25f;
  c.y *= 0.25f;
  const float pf = static_cast<float>(padding);
  // Each corner moves `padding` pixels straight away from the centre, so the sides move by less: a
  // corner at (30, 40) from the centre, distance 50, moves by (3, 4) for a padding of 5. A corner
  // on the centre has no direction and stays.
  for (Point& pt : q) {
    float d = distance(pt, c);
    if (!(d > kEpsilon)) continue;
    pt.x = clamp_side(pt.x + pf * (pt.x - c.x) / d, image_width);
    pt.y = clamp_side(pt.y + pf * (pt.y - c.y) / d, image_height);
  }
  q = order_corners(q);
}

TextBox read_region(const TextBox& box, float margin, float end_margin, std::uint32_t image_width,
                    std::uint32_t image_height) {
  Quad q;
  if (box.read) {
    q = *box.read;
  } else if (box.quad) {
    q = *box.quad;
  } else {
    const float l = static_cast<float>(box.rect.left), t = static_cast<float>(box.rect.top);
    const float r = l + static_cast<float>(box.rect.width), b = t + static_cast<float>(box.rect.height);
    q = {Point{l, t}, Point{r, t}, Point{r, b}, Point{l, b}};
  }
  TextBox out{q, box.rect, box.score, std::nullopt, std::nullopt};
  // u is the mean of the top and bottom sides, v that of the left and right ones, so a tilted
  // region grows along its own axes.
  const Point u{(q[1].x - q[0].x + q[2].x - q[3].x) / 2, (q[1].y - q[0].y + q[2].y - q[3].y) / 2};
  const Point v{(q[3].x - q[0].x + q[2].x - q[1].x) / 2, (q[3].y - q[0].y + q[2].y - q[1].y) / 2};
  const float w = std::hypot(u.x, u.y), h = std::hypot(v.x, v.y);
  if (w > kEpsilon && h > kEpsilon && (margin != 0 || end_margin != 0)) {
    // Both margins scale with the height h, also the one along the line. A 200 by 20 region with
    // margin 0.1 and end margin 0.5 grows by 2 pixels above and below and 10 at each end.
    const Point du{u.x / w * end_margin * h, u.y / w * end_margin * h};
    const Point dv{v.x / h * margin * h, v.y / h * margin * h};
    const float side[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
      q[i].x = clamp_side(q[i].x + side[i][0] * du.x + side[i][1] * dv.x, image_width);
      q[i].y = clamp_side(q[i].y + side[i][0] * du.y + side[i][1] * dv.y, image_height);
    }
    q = order_corners(q);
  }
  // Rounding outwards keeps the whole quad inside the rectangle, which is at least one pixel each
  // way.
  const Extent e = extent_of(q);
  const auto left = static_cast<std::int32_t>(std::max(std::floor(e.min_x), 0.0f));
  const auto top = static_cast<std::int32_t>(std::max(std::floor(e.min_y), 0.0f));
  const auto right = std::min(static_cast<std::int64_t>(std::ceil(e.max_x)), std::int64_t{image_width});
  const auto bottom = std::min(static_cast<std::int64_t>(std::ceil(e.max_y)), std::int64_t{image_height});
  out.quad = q;
  out.rect = Rect{left, top, static_cast<std::uint32_t>(std::max<std::int64_t>(right - left, 1)),
                  static_cast<std::uint32_t>(std::max<std::int64_t>(bottom - top, 1))};
  return out;
}

std::uint32_t line_target_width(const TextBox& box, std::uint32_t line_height) {
  float width, height;
  if (box.quad) {
    const Quad& q = *box.quad;
    // The longer of two opposite sides counts. A quad of 100 by 20 at line height 48 gives 100 /
    // 20 * 48 = 240 columns.
    width = std::max({distance(q[0], q[1]), distance(q[3], q[2]), 1.0f});
    height = std::max(distance(q[0], q[3]), distance(q[1], q[2]));
  } else {
    width = static_cast<float>(std::max<std::uint32_t>(box.rect.width, 1));
    height = static_cast<float>(std::max<std::uint32_t>(box.rect.height, 1));
  }
  float w = std::round(width / std::max(height, 1.0f) * static_cast<float>(line_height));
  // A width of 0 is below kMinLineWidth, so warp_line_into_batch refuses the line.
  if (std::isnan(w)) return 0;
  w = std::max(w, static_cast<float>(kMinLineWidth));
  // Converting a float beyond the integer's range is undefined, so large values, infinity
  // included, are capped before the cast.
  if (w >= 4294967295.0f) return 4294967295u;
  return static_cast<std::uint32_t>(w);
}

std::string rect_text(const Rect& r) {
  return "Rect { left: " + std::to_string(r.left) + ", top: " + std::to_string(r.top) +
         ", width: " + std::to_string(r.width) + ", height: " + std::to_string(r.height) + " }";
}

std::expected<void, OcrError> warp_line_into_batch(const Image& image, const TextBox& box, std::uint32_t width,
                                                   const OcrRecognizeConfig& config, Tensor& batch, std::size_t slot) {
  const std::uint32_t W = image.width, H_img = image.height, H = config.target_height;
  const std::size_t ch = channel_count(image.format);
  const std::size_t channel_offset[3] = {0, ch > 1 ? 1u : 0u, ch > 1 ? 2u : 0u};
  auto failure = [&] {
    return std::unexpected(OcrError::preprocessing("Failed to render recognition region: " + rect_text(box.rect)));
  };
  // The sampling loop indexes the pixels without checks of its own, so a short buffer has to be
  // refused here.
  if (width < kMinLineWidth || image.pixels.size() < image.expected_size()) return failure();

  std::optional<Matrix3> m;
  if (box.quad) {
    Quad src = *box.quad;
    for (Point& p : src) {
      p.x = clamp_side(p.x, W);
      p.y = clamp_side(p.y, H_img);
    }
    m = line_to_source(src, width, H);
  }
  // Reached without a quad or with a degenerate one: the upright rectangle takes its place.
  if (!m) {
    std::uint32_t x0 = static_cast<std::uint32_t>(std::max(box.rect.left, 0));
    std::uint32_t y0 = static_cast<std::uint32_t>(std::max(box.rect.top, 0));
    // Gives the last pixel inside, not one past it: start 5, length 10 in an image of 100 gives
    // 14. The sum is 64-bit so that it cannot wrap, and the max keeps an end of 0 from going below
    // zero.
    auto far_edge = [](std::uint32_t start, std::uint32_t len, std::uint32_t size) {
      std::uint64_t end = std::min<std::uint64_t>(std::min<std::uint64_t>(std::uint64_t{start} + len, 0xFFFFFFFFu), size);
      return static_cast<std::uint32_t>(std::max<std::uint64_t>(end, 1) - 1);
    };
    std::uint32_t x1 = far_edge(x0, box.rect.width, W), y1 = far_edge(y0, box.rect.height, H_img);
    if (x0 >= x1 || y0 >= y1) return failure();
    Quad src = {Point{float(x0), float(y0)}, Point{float(x1), float(y0)}, Point{float(x1), float(y1)},
                Point{float(x0), float(y1)}};
    m = line_to_source(src, width, H);
    if (!m) return failure();
  }

  // Rows are as long as the widest line of the batch, not this one; columns from `width` on are
  // left untouched.
  const std::size_t wmax = batch.shape[3];
  float* base = batch.data.data() + slot * 3 * H * wmax;
  float scale[3], shift[3];
  for (int c = 0; c < 3; ++c) {
    // (v / 255 - mean) / std, split into one factor and one offset per channel. With mean and std
    // at 0.5, byte 0 becomes -1 and 255 becomes 1.
    scale[c] = 1.0f / (config.std[c] * 255.0f);
    shift[c] = -config.mean[c] / config.std[c];
  }
  const Matrix3& t = *m;
  for (std::uint32_t y = 0; y < H; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      double z = t[6] * x + t[7] * y + t[8];
      float sx = static_cast<float>((t[0] * x + t[1] * y + t[2]) / z);
      float sy = static_cast<float>((t[3] * x + t[4] * y + t[5]) / z);
      // White stays wherever the source point is not finite, as when z is 0, or lacks one of its
      // four neighbours. A point exactly on the last row or column lacks one too.
      std::uint8_t v[3] = {255, 255, 255};
      if (std::isfinite(sx) && std::isfinite(sy)) {
        float fx0 = std::floor(sx), fy0 = std::floor(sy);
        if (fx0 >= 0 && fy0 >= 0 && fx0 + 1 < static_cast<float>(W) && fy0 + 1 < static_cast<float>(H_img)) {
          auto x0 = static_cast<std::size_t>(fx0), y0 = static_cast<std::size_t>(fy0);
          float fx = sx - fx0, fy = sy - fy0;
          const std::uint8_t* p00 = &image.pixels[(y0 * W + x0) * ch];
          const std::uint8_t* p01 = p00 + ch;
          const std::uint8_t* p10 = p00 + std::size_t{W} * ch;
          const std::uint8_t* p11 = p10 + ch;
          for (int c = 0; c < 3; ++c) {
            const std::size_t o = channel_offset[c];
            // With fx = 0.25, neighbours 100 and 200 blend to 75 + 50 = 125; the two rows are then
            // blended the same way by fy.
            float top = (1 - fx) * p00[o] + fx * p01[o];
            float bottom = (1 - fx) * p10[o] + fx * p11[o];
            v[c] = to_byte((1 - fy) * top + fy * bottom);
          }
        }
      }
      for (int c = 0; c < 3; ++c)
        base[(std::size_t(c) * H + y) * wmax + x] = v[c] * scale[c] + shift[c];
    }
  }
  return {};
}

// `widths` needs an entry for each box, as both are read by the same index. After an error the
// batch holds only the lines drawn before it.
std::expected<void, OcrError> build_line_batch_into(const Image& image, std::span<const TextBox> boxes,
                                                    std::span<const std::uint32_t> widths,
                                                    const OcrRecognizeConfig& config, Tensor& batch) {
  std::uint32_t wmax = boxes.empty() ? 0 : config.min_input_width;
  for (std::uint32_t w : widths) wmax = std::max(wmax, w);
  batch.shape = {boxes.size(), 3, config.target_height, wmax};
  // The fill also clears values left from an earlier batch. Zero in the padding is each channel's
  // mean after normalisation, mid-grey with the default means.
  batch.data.assign(boxes.size() * 3 * std::size_t{config.target_height} * wmax, 0.0f);
  for (std::size_t k = 0; k < boxes.size(); ++k)
    NORLET_TRY(warp_line_into_batch(image, boxes[k], widths[k], config, batch, k));
  return {};
}

std::expected<Tensor, OcrError> build_line_batch(const Image& image, std::span<const TextBox> boxes,
                                                 std::span<const std::uint32_t> widths,
                                                 const OcrRecognizeConfig& config) {
  Tensor batch;
  NORLET_TRY(build_line_batch_into(image, boxes, widths, config, batch));
  return batch;
}

}  // namespace norlet::recognition
