/*
 * Finds text in an image by running a detection network and tracing the regions of its binarised
 * output map. detect_text calls detect_regions, which settles for one pass over the image or
 * follows a scaled pass with full-size strips around what needs a closer look. Each pass goes
 * through detect_once: the image becomes a padded tensor, the output a mask, and each region's
 * border a rotated rectangle, grown and mapped back to image pixels. The passes share the tensor
 * storage behind `detector.scratch`, moved out for a pass and given back at its end, so passes
 * with the same scratch must not overlap in time.
 */
#include "recognition/det/detect.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "base/try.h"
#include "recognition/preprocess/image_ops.h"

namespace norlet::recognition {

namespace {

constexpr float kEpsilon = std::numeric_limits<float>::epsilon();
constexpr std::uint32_t kTensorAlign = 32;

// Rounds up to a multiple of 32 and leaves exact multiples alone: 33 gives 64 / 32 * 32 = 64, and
// 64 stays 64.
std::uint32_t align_up(std::uint32_t v) { return (v + kTensorAlign - 1) / kTensorAlign * kTensorAlign; }

// Twice the signed area of the triangle a, b, p: the sign tells on which side of the line from a
// to b the point lies, and zero means on it.
float cross(Point a, Point b, Point p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Builds the hull as two chains, one over the points forwards and one backwards. The points must
// be non-empty, sorted by x then y and free of duplicates, as box_from_border prepares them.
// Popping on zero as well drops points in the middle of a straight edge.
std::vector<Point> convex_hull(const std::vector<Point>& pts) {
  std::vector<Point> lower, upper;
  for (const Point& p : pts) {
    while (lower.size() >= 2 && cross(lower[lower.size() - 2], lower.back(), p) <= 0) lower.pop_back();
    lower.push_back(p);
  }
  for (std::size_t i = pts.size(); i-- > 0;) {
    const Point& p = pts[i];
    while (upper.size() >= 2 && cross(upper[upper.size() - 2], upper.back(), p) <= 0) upper.pop_back();
    upper.push_back(p);
  }
  // The last point ends `lower` and starts `upper`, so one copy goes. The first point stays at
  // both ends of the result; min_area_rect skips the zero-length edge this makes.
  lower.pop_back();
  lower.insert(lower.end(), upper.begin(), upper.end());
  return lower;
}

struct MinRect {
  float theta, su, sv;
  Point center;
};

// The smallest enclosing rectangle has a side along some hull edge, so each edge's direction is
// tried. Points are turned into u along the edge and v across it, and the extents give the sides.
// None comes back when no edge yields a rectangle with both sides above zero, as with points on a
// line.
std::optional<MinRect> min_area_rect(const std::vector<Point>& hull) {
  std::optional<MinRect> best;
  float best_area = 0;
  for (std::size_t i = 0; i < hull.size(); ++i) {
    const Point& a = hull[i];
    const Point& b = hull[(i + 1) % hull.size()];
    float dx = b.x - a.x, dy = b.y - a.y;
    if (std::fabs(dx) < kEpsilon && std::fabs(dy) < kEpsilon) continue;
    float theta = std::atan2(dy, dx);
    float c = std::cos(theta), s = std::sin(theta);
    float umin = std::numeric_limits<float>::infinity(), umax = -umin, vmin = umin, vmax = -umin;
    for (const Point& p : hull) {
      float u = p.x * c + p.y * s;
      float v = p.y * c - p.x * s;
      umin = std::min(umin, u);
      umax = std::max(umax, u);
      vmin = std::min(vmin, v);
      vmax = std::max(vmax, v);
    }
    float su = umax - umin, sv = vmax - vmin;
    // Written as negations so that a NaN side is rejected too.
    if (!(su > 0) || !(sv > 0)) continue;
    float area = su * sv;
    // The strict comparison keeps the first edge among equal areas.
    if (!best || area < best_area) {
      float cu = (umax + umin) / 2, cv = (vmax + vmin) / 2;
      // The centre is found in the turned axes and rotated back into map coordinates.
      best = MinRect{theta, su, sv, {cu * c - cv * s, cu * s + cv * c}};
      best_area = area;
    }
  }
  return best;
}

// Limits a coordinate to the pixels 0 to size - 1; a size of 0 or 1 leaves only 0, which keeps the
// upper bound from falling below the lower one.
float clamp_to(float v, std::uint32_t size) {
  float hi = size > 1 ? static_cast<float>(size - 1) : 0.0f;
  return std::clamp(v, 0.0f, hi);
}

// Converting a float outside the integer's range is undefined, so both ends are cut off first. NaN
// fails the first test and becomes 0. The upper constant rounds to 2^32 as a float, so values
// below it fit.
std::uint32_t saturate_u32(float v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0f) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

// The corners' bounding rectangle in whole pixels within the image; none when empty.
std::optional<Rect> bounds_of(const Quad& corners, std::uint32_t width, std::uint32_t height) {
  const Extent e = extent_of(corners);
  // Rounding goes outwards so the rectangle covers the corners: x from 10.2 to 20.5 gives left 10,
  // right 21 and width 11.
  std::uint32_t left = saturate_u32(std::floor(e.min_x)), top = saturate_u32(std::floor(e.min_y));
  std::uint32_t right = std::min(saturate_u32(std::ceil(e.max_x)), width);
  std::uint32_t bottom = std::min(saturate_u32(std::ceil(e.max_y)), height);
  // Tested before the subtraction below, which would wrap around in unsigned arithmetic.
  if (right <= left || bottom <= top) return std::nullopt;
  return Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), right - left, bottom - top};
}

// Turns one traced border into a box in input-image pixels. None comes back for too few points, a
// shape without area, a rectangle under `min_box_area` or empty bounds; boxes_from_mask may then
// keep the border as a speck.
std::optional<TextBox> box_from_border(const std::vector<cv::Point>& border, const MaskGeometry& g,
                                       const OcrDetectConfig& config) {
  if (border.size() < 4) return std::nullopt;
  std::vector<Point> pts;
  pts.reserve(border.size());
  for (const cv::Point& p : border) {
    // g.w and g.h exclude the tensor's padding, so border points that lie in it are dropped here.
    if (p.x < 0 || p.y < 0 || static_cast<std::uint32_t>(p.x) >= g.w || static_cast<std::uint32_t>(p.y) >= g.h) continue;
    pts.push_back({clamp_to(static_cast<float>(p.x), g.w), clamp_to(static_cast<float>(p.y), g.h)});
  }
  if (pts.size() < 4) return std::nullopt;
  // convex_hull needs this order, and it puts equal points side by side for the duplicate check
  // below.
  std::sort(pts.begin(), pts.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<Point> unique;
  for (const Point& p : pts) {
    if (!unique.empty() && std::fabs(p.x - unique.back().x) < kEpsilon && std::fabs(p.y - unique.back().y) < kEpsilon)
      continue;
    unique.push_back(p);
  }
  if (unique.size() < 3) return std::nullopt;
  std::vector<Point> hull = convex_hull(unique);
  if (hull.size() < 3) return std::nullopt;
  auto rect = min_area_rect(hull);
  if (!rect) return std::nullopt;
  // The area is in map pixels and taken before growing, so the limit does not depend on the unclip
  // ratios.
  if (rect->su * rect->sv < static_cast<float>(config.min_box_area)) return std::nullopt;

  // The rectangle grown by `ratio`, in input-image pixels.
  auto expanded = [&](float ratio) {
    // Each side moves out by area * ratio / perimeter, at least one map pixel. A 100 x 20
    // rectangle at ratio 1.5 has 2000 * 1.5 / 240 = 12.5 and becomes 125 x 45.
    float d = std::max(rect->su * rect->sv * ratio / (2 * (rect->su + rect->sv)), 1.0f);
    float c = std::cos(rect->theta), s = std::sin(rect->theta);
    float hu = (rect->su + 2 * d) / 2, hv = (rect->sv + 2 * d) / 2;
    // `a` and `b` are the half sides as vectors, along and across the rectangle's direction; the
    // four corners are the centre plus or minus each.
    Point a{hu * c, hu * s}, b{-hv * s, hv * c};
    Point m = rect->center;
    Quad corners = {Point{m.x - a.x - b.x, m.y - a.y - b.y}, Point{m.x + a.x - b.x, m.y + a.y - b.y},
                    Point{m.x + a.x + b.x, m.y + a.y + b.y}, Point{m.x - a.x + b.x, m.y - a.y + b.y}};
    for (Point& p : corners) {
      p.x = clamp_to(p.x, g.w);
      p.y = clamp_to(p.y, g.h);
    }
    corners = order_corners(corners);

    // From the scaled image to the input image: a content width of 960 for an image 1920 wide
    // gives a factor of 2.
    float sx = static_cast<float>(g.input_width) / static_cast<float>(g.w);
    float sy = static_cast<float>(g.input_height) / static_cast<float>(g.h);
    for (Point& p : corners) {
      p.x = clamp_to(p.x * sx, g.input_width);
      p.y = clamp_to(p.y * sy, g.input_height);
    }
    // Scaling and clamping have moved the corners, so they are put in order again.
    return order_corners(corners);
  };
  // With a region ratio of its own, the box carries that larger or smaller outline through
  // detection, and the `unclip_ratio` outline waits in `returned` until detect_text swaps it in. A
  // ratio of zero or one equal to `unclip_ratio` turns this off.
  const bool own_regions = config.region_unclip_ratio > 0 && config.region_unclip_ratio != config.unclip_ratio;
  const Quad corners = expanded(own_regions ? config.region_unclip_ratio : config.unclip_ratio);
  const auto bounds = bounds_of(corners, g.input_width, g.input_height);
  if (!bounds) return std::nullopt;
  TextBox box;
  box.quad = corners;
  box.rect = *bounds;
  // A constant: the map's values are already reduced to a mask here, so no confidence is worked
  // out.
  box.score = 1.0f;
  if (config.read_unclip_ratio > 0 && config.read_unclip_ratio != config.unclip_ratio)
    box.read = expanded(config.read_unclip_ratio);
  if (own_regions) box.returned = expanded(config.unclip_ratio);
  return box;
}

// A region's bounding rectangle in input-image pixels; none when it lies in
// the tensor's padding.
std::optional<Rect> speck_rect(const std::vector<cv::Point>& border, const MaskGeometry& g) {
  // The intersection cuts off the part in the padding and comes out empty when nothing else is
  // left.
  const cv::Rect r = cv::boundingRect(border) & cv::Rect(0, 0, static_cast<int>(g.w), static_cast<int>(g.h));
  if (r.width <= 0 || r.height <= 0) return std::nullopt;
  const double sx = double(g.input_width) / g.w, sy = double(g.input_height) / g.h;
  // The corner rounds down and the size up, to at least one pixel: x 10 and width 3 at a factor of
  // 2.5 give left 25 and width 8.
  return Rect{static_cast<std::int32_t>(std::floor(r.x * sx)), static_cast<std::int32_t>(std::floor(r.y * sy)),
              static_cast<std::uint32_t>(std::max(1.0, std::ceil(r.width * sx))),
              static_cast<std::uint32_t>(std::max(1.0, std::ceil(r.height * sy)))};
}

}  // namespace

// Scales the image down so that its longest side is `max_side`, never up, and pads the tensor to
// multiples of 32. For 2000 x 1100 and a limit of 960 the content is 960 x 528 in a tensor 960 x
// 544. The returned width and height are those of the content, which the later mapping back relies
// on.
std::expected<DetectionInput, OcrError> prepare_detection_input(const Image& image, const OcrDetectConfig& config,
                                                                Tensor reuse) {
  if (image.pixels.size() < image.expected_size())
    return std::unexpected(OcrError::preprocessing(
        "Image resize failed: Pixel type of source image does not match to destination image"));
  const std::uint32_t w0 = image.width, h0 = image.height;
  const std::uint32_t longest = std::max(w0, h0);
  std::uint32_t w = w0, h = h0;
  if (longest > config.max_side) {
    double s = static_cast<double>(config.max_side) / longest;
    w = round_to_u32(w0 * s);
    h = round_to_u32(h0 * s);
  }

  DetectionInput in;
  in.tensor = std::move(reuse);
  in.width = w;
  in.height = h;
  const std::uint32_t hp = align_up(h), wp = align_up(w);
  in.tensor.shape = {1, 3, hp, wp};
  // Refills the whole buffer, so the padding is zero whatever the reused tensor held; storage that
  // is large enough is kept.
  in.tensor.data.assign(std::size_t{3} * hp * wp, 0.0f);
  NormalizedPlanes planes{{}, wp, {}, {}};
  for (int c = 0; c < 3; ++c) {
    planes.planes[c] = &in.tensor.data[std::size_t(c) * hp * wp];
    // Folds (v / 255 - mean) / std into one multiply and one add. With mean and std both 0.5, a
    // value of 255 becomes 2 - 1 = 1 and 0 becomes -1.
    planes.scale[c] = 1.0f / (config.std[c] * 255.0f);
    planes.shift[c] = -(config.mean[c] / config.std[c]);
  }
  // An image without width or height gives an empty tensor and no error; detect_once stops on it
  // before running the engine.
  if (w == 0 || h == 0) return in;

  if (w == w0 && h == h0) {
    // Small enough as it is: the pixels go straight into the tensor.
    const std::size_t ch = channel_count(image.format);
    // A grey image feeds its one channel to all three planes. A fourth channel is stepped over, as
    // rows advance by `ch`.
    const std::size_t offset[3] = {0, ch > 1 ? 1u : 0u, ch > 1 ? 2u : 0u};
    for (int c = 0; c < 3; ++c)
      for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* row = &image.pixels[std::size_t{y} * w * ch + offset[c]];
        // Output rows are `wp` apart, not `w`, which leaves the padding on the right untouched.
        float* out = planes.planes[c] + std::size_t{y} * wp;
        for (std::uint32_t x = 0; x < w; ++x) out[x] = row[x * ch] * planes.scale[c] + planes.shift[c];
      }
    return in;
  }
  // Resampled and normalised in one pass, without a resized image in between.
  const bool resampled = image.format == PixelFormat::Gray8
                             ? lanczos3_resize_normalized(to_rgb(image), w, h, planes)
                             : lanczos3_resize_normalized(image, w, h, planes);
  if (!resampled)
    return std::unexpected(OcrError::preprocessing(image.format == PixelFormat::Rgba8
                                                       ? "RGBA buffer size mismatch after resize"
                                                       : "RGB buffer size mismatch after resize"));
  return in;
}

// Gives one box for each outer region that box_from_border accepts, in scan order. Regions it
// turns down go to `specks` when the caller passes a list. The mask must hold map_width *
// map_height bytes.
std::vector<TextBox> boxes_from_mask(const std::vector<std::uint8_t>& mask, const MaskGeometry& g,
                                     const OcrDetectConfig& config, std::vector<Rect>* specks) {
  std::vector<TextBox> boxes;
  if (g.map_width == 0 || g.map_height == 0 || g.w == 0 || g.h == 0) return boxes;
  // The matrix only points at the mask's bytes, without a copy, so the mask must outlive it.
  cv::Mat m(static_cast<int>(g.map_height), static_cast<int>(g.map_width), CV_8UC1,
            const_cast<std::uint8_t*>(mask.data()));
  std::vector<std::vector<cv::Point>> borders;
  // Outer borders of the top-level regions only; holes and what lies in them do not count.
  cv::findContours(m, borders, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);

  // The raster scan meets each top-level region first at its topmost, then
  // leftmost pixel; order borders by that point, whatever order the tracer keeps.
  std::vector<std::pair<cv::Point, std::size_t>> order;
  for (std::size_t i = 0; i < borders.size(); ++i) {
    cv::Point first = borders[i].empty() ? cv::Point{} : borders[i][0];
    for (const cv::Point& p : borders[i])
      if (p.y < first.y || (p.y == first.y && p.x < first.x)) first = p;
    order.emplace_back(first, i);
  }
  // The index travels with each start point, so the borders themselves need not be moved.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first.y < b.first.y || (a.first.y == b.first.y && a.first.x < b.first.x);
  });
  for (const auto& [start, index] : order) {
    if (auto box = box_from_border(borders[index], g, config)) {
      boxes.push_back(*box);
    } else if (specks && !borders[index].empty()) {
      if (auto r = speck_rect(borders[index], g)) specks->push_back(*r);
    }
  }
  return boxes;
}

// Only values strictly above the threshold become 255. With fewer values than the map needs the
// mask stays all zero, which later yields no boxes.
std::vector<std::uint8_t> binarize_map(std::span<const float> values, std::size_t map_width, std::size_t map_height,
                                       float threshold) {
  std::vector<std::uint8_t> mask(map_width * map_height, 0);
  if (values.size() < mask.size()) return mask;
  for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = values[i] > threshold ? 255 : 0;
  return mask;
}

// The small engine is taken when there is one and the tensor has at most its `max_pixels`. The
// result refers into `detector`, which must outlive its use.
const InferenceEngine& detection_engine_for(const TextDetector& detector, std::size_t pixels) {
  return detector.small && pixels <= detector.small->max_pixels ? detector.small->engine : detector.engine;
}

namespace {

// One pass over the whole image given: prepare, run, binarise, trace. The boxes are in that
// image's pixels, whatever scaling took place. `specks` may be null when the caller has no use for
// them.
std::expected<std::vector<TextBox>, OcrError> detect_once(const TextDetector& detector, const Image& image,
                                                          std::vector<Rect>* specks = nullptr) {
  auto input = prepare_detection_input(image, detector.config,
                                       detector.scratch ? std::move(*detector.scratch) : Tensor{});
  NORLET_TRY(input);
  // A freshly allocated tensor of a page is thousands of page faults (2,128
  // for a 1000x1290 page, about 25 ms): the storage goes back for the next image.
  struct GiveBack {
    // Runs on each return below, errors included. Declared after `input`, it is destroyed first,
    // while the tensor it refers to still exists.
    Tensor* to;
    Tensor& from;
    ~GiveBack() {
      if (to) *to = std::move(from);
    }
  } give_back{detector.scratch, input->tensor};
  if (input->width == 0 || input->height == 0) return std::vector<TextBox>{};

  // The map is binarised where the runtime left it: no copy of the output.
  std::vector<std::uint8_t> mask;
  std::size_t hm = 0, wm = 0;
  std::optional<OcrError> fault;
  // Counts the padded tensor, not the image, as that is what the engine gets.
  const std::size_t pixels = input->tensor.shape[2] * input->tensor.shape[3];
  auto ran = run_inference_lent(detection_engine_for(detector, pixels), TensorView::of(input->tensor),
                                [&](const OutputView& output) {
    // The map's height and width are read from dimensions 2 and 3, so a shorter shape is refused
    // before they are touched.
    if (output.shape.size() < 4) {
      std::vector<std::uint64_t> dims(output.shape.begin(), output.shape.end());
      fault = OcrError::postprocessing("Detection model output shape error: " + shape_text(dims));
      return false;
    }
    hm = output.shape[2];
    wm = output.shape[3];
    mask = binarize_map(output.data, wm, hm, detector.config.binary_threshold);
    return true;
  });
  // An empty error means the callback itself returned false, and it does so only after setting
  // `fault`.
  if (!ran) return std::unexpected(ran.error() ? OcrError::from(*ran.error()) : *fault);
  // The content size without padding serves as the map's used area, which takes one map pixel per
  // tensor pixel. The last two are the image's size before scaling.
  MaskGeometry g{static_cast<std::uint32_t>(wm), static_cast<std::uint32_t>(hm), input->width, input->height,
                 image.width, image.height};
  return boxes_from_mask(mask, g, detector.config, specks);
}

// Moves a box from strip to image coordinates. All outlines present move with the rectangle, as
// detect_text may later swap `returned` in.
void shift_by(TextBox& box, std::uint32_t columns, std::uint32_t rows) {
  const float dx = static_cast<float>(columns), dy = static_cast<float>(rows);
  for (auto* q : {&box.quad, &box.read, &box.returned})
    if (*q)
      for (Point& p : **q) {
        p.x += dx;
        p.y += dy;
      }
  box.rect.left += static_cast<std::int32_t>(columns);
  box.rect.top += static_cast<std::int32_t>(rows);
}

// All four edges count as inside.
bool holds(const Rect& r, float x, float y) {
  return r.left <= x && x <= r.left + static_cast<float>(r.width) && r.top <= y &&
         y <= r.top + static_cast<float>(r.height);
}

// Sums are taken in 64 bits so that left + width cannot overflow. Rectangles that merely touch do
// not meet: one from 0 to 10 and one starting at 10 stay apart.
bool meet(const Rect& a, const Rect& b) {
  return a.left < b.left + static_cast<std::int64_t>(b.width) && b.left < a.left + static_cast<std::int64_t>(a.width) &&
         a.top < b.top + static_cast<std::int64_t>(b.height) && b.top < a.top + static_cast<std::int64_t>(a.height);
}

Rect span_of(const Rect& a, const Rect& b) {
  const std::int64_t left = std::min(a.left, b.left), top = std::min(a.top, b.top);
  const std::int64_t right = std::max<std::int64_t>(a.left + std::int64_t{a.width}, b.left + std::int64_t{b.width});
  const std::int64_t bottom = std::max<std::int64_t>(a.top + std::int64_t{a.height}, b.top + std::int64_t{b.height});
  return Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::uint32_t>(right - left),
              static_cast<std::uint32_t>(bottom - top)};
}

// `region` of the image detected at full size, in strips across its width
// that overlap by `fine_overlap` rows; boxes in image coordinates.
std::expected<std::vector<TextBox>, OcrError> detect_full_size(const TextDetector& detector, const Image& image,
                                                               const Rect& region) {
  // For a region 1000 wide and 1500 high, with 640000 strip pixels and an overlap of 64, a strip
  // may have 640 rows. That takes (1436 + 575) / 576 = 3 strips, evened out to (1500 + 128 + 2) /
  // 3 = 543 rows each, starting at 0, 479 and 957.
  const OcrDetectConfig& config = detector.config;
  const std::uint32_t width = region.width, height = region.height, overlap = config.fine_overlap;
  // The floor of twice the overlap plus 32 keeps rows - overlap above zero, so the division below
  // is defined even for very wide regions.
  const std::uint32_t rows = static_cast<std::uint32_t>(
      std::max<std::size_t>(config.fine_strip_pixels / std::max<std::uint32_t>(width, 1), std::size_t{2} * overlap + 32));
  const std::uint32_t strips = rows >= height ? 1 : (height - overlap + (rows - overlap) - 1) / (rows - overlap);
  const std::uint32_t strip_rows = std::min(height, (height + (strips - 1) * overlap + strips - 1) / strips);
  OcrDetectConfig full = config;
  // Set to the strip's longest side, so prepare_detection_input does not scale it.
  full.max_side = std::max(width, strip_rows);
  const TextDetector strip_detector{detector.engine, full, detector.scratch, detector.small};
  const std::size_t ch = channel_count(image.format);
  const std::size_t left = static_cast<std::size_t>(region.left), row_bytes = std::size_t{width} * ch;
  std::vector<std::uint32_t> tops;
  // The limit pulls the last strip up to end exactly at the region's bottom; all strips keep the
  // same height and so the same tensor shape.
  for (std::uint32_t k = 0; k < strips; ++k) tops.push_back(std::min(k * (strip_rows - overlap), height - strip_rows));
  std::vector<TextBox> out;
  for (std::uint32_t k = 0; k < strips; ++k) {
    const std::uint32_t top = tops[k];
    Image strip{width, strip_rows, image.format, std::vector<std::uint8_t>(row_bytes * strip_rows)};
    for (std::uint32_t y = 0; y < strip_rows; ++y) {
      const auto from = image.pixels.begin() +
                        static_cast<std::ptrdiff_t>((std::size_t(region.top) + top + y) * image.width * ch + left * ch);
      std::copy(from, from + static_cast<std::ptrdiff_t>(row_bytes), strip.pixels.begin() + static_cast<std::ptrdiff_t>(y * row_bytes));
    }
    auto boxes = detect_once(strip_detector, strip);
    // One failed strip fails the region; boxes already found are dropped.
    if (!boxes) return boxes;
    // A box belongs to the strip whose own rows (the overlaps split in the
    // middle) hold its middle.
    const float own_top = k == 0 ? 0.0f : (static_cast<float>(top) + static_cast<float>(tops[k - 1] + strip_rows)) / 2;
    // A strip's lower bound is the next one's upper bound. With strips of 543 rows at 0 and 479,
    // both work out at (479 + 543) / 2 = 511.
    const float own_bottom =
        k + 1 == strips ? static_cast<float>(height)
                        : (static_cast<float>(tops[k + 1]) + static_cast<float>(top + strip_rows)) / 2;
    for (TextBox& b : *boxes) {
      const float my = static_cast<float>(top) + b.rect.top + b.rect.height / 2.0f;
      // The half-open range gives a middle exactly on the bound to the lower strip alone, so text
      // seen in an overlap is not returned twice.
      if (!(my >= own_top && my < own_bottom)) continue;
      shift_by(b, static_cast<std::uint32_t>(region.left), static_cast<std::uint32_t>(region.top) + top);
      out.push_back(std::move(b));
    }
  }
  return out;
}

}  // namespace

// Grows each box by multiples of its height, `margin` above and below and `end_margin` at the
// line's ends, clips to the image and merges what meets. A box 20 high with margins 0.5 and 2
// gains 10 rows above and below and 40 columns on either side.
std::vector<Rect> fine_regions(const std::vector<TextBox>& coarse, std::uint32_t width, std::uint32_t height,
                               float margin, float end_margin) {
  std::vector<Rect> regions;
  if (width == 0 || height == 0) return regions;
  for (const TextBox& b : coarse) {
    const auto grow = static_cast<std::int64_t>(std::ceil(margin * static_cast<float>(b.rect.height)));
    const auto reach = static_cast<std::int64_t>(std::ceil(end_margin * static_cast<float>(b.rect.height)));
    const std::int64_t left = std::max<std::int64_t>(0, b.rect.left - reach);
    const std::int64_t top = std::max<std::int64_t>(0, b.rect.top - grow);
    const std::int64_t right = std::min<std::int64_t>(width, b.rect.left + std::int64_t{b.rect.width} + reach);
    const std::int64_t bottom = std::min<std::int64_t>(height, b.rect.top + std::int64_t{b.rect.height} + grow);
    if (right <= left || bottom <= top) continue;
    regions.push_back(Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                           static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)});
  }
  // Regions that meet become the one rectangle around both, until none meet:
  // no text is detected twice and a line is never cut between two regions.
  for (bool merged = true; merged;) {
    // A region grown at i may now meet one before i, so passes repeat until one merges nothing.
    // Each merge removes a region, so this ends.
    merged = false;
    for (std::size_t i = 0; i < regions.size(); ++i)
      for (std::size_t j = i + 1; j < regions.size();) {
        if (!meet(regions[i], regions[j])) {
          ++j;
          continue;
        }
        // Grown, region i may meet one it passed before: look again from its next.
        regions[i] = span_of(regions[i], regions[j]);
        regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(j));
        j = i + 1;
        merged = true;
      }
  }
  std::sort(regions.begin(), regions.end(), [](const Rect& a, const Rect& b) {
    return a.top < b.top || (a.top == b.top && a.left < b.left);
  });
  return regions;
}

namespace {

// Has three outcomes: one pass at the image's own size, the scaled pass alone, or full-size boxes
// joined by large ones from the scaled pass.
std::expected<std::vector<TextBox>, OcrError> detect_regions(const TextDetector& detector, const Image& image) {
  // Scaled by little, text's strokes land between the map's pixels and
  // whole lines fade: such an image is read at its own size.
  const std::uint32_t side = std::max(image.width, image.height);
  // A `full_size_up_to` no greater than `max_side` leaves this range empty and turns the step off.
  if (side > detector.config.max_side && side <= detector.config.full_size_up_to) {
    OcrDetectConfig own = detector.config;
    own.max_side = side;
    return detect_once(TextDetector{detector.engine, own, detector.scratch, detector.small}, image, nullptr);
  }
  std::vector<Rect> specks;
  auto coarse = detect_once(detector, image, &specks);
  if (!coarse) return coarse;
  const OcrDetectConfig& config = detector.config;
  const std::uint32_t longest = std::max(image.width, image.height);
  if (!(config.fine_below > 0) || longest <= config.max_side || image.pixels.size() < image.expected_size())
    return coarse;
  // Scaled down, small text is a few pixels high in the map, its box too
  // coarse for the recogniser's crop: such images are detected again at
  // full size around what the scaled pass found, or whole when it found nothing.
  const float scale = static_cast<float>(config.max_side) / static_cast<float>(longest);
  // The median box decides: a stray dot or comma beside large text does not.
  std::vector<std::uint32_t> heights;
  for (const TextBox& b : *coarse) heights.push_back(b.rect.height);
  // For an even count this takes the upper of the two middle heights: 10, 12, 40 and 50 give 40.
  // An empty list is harmless, as the position is then the end.
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  // Compares the height as it was in the scaled pass. At scale 0.5 and a limit of 12, a median of
  // 30 counts as 15 and the scaled result stands, while 20 counts as 10 and goes on to full size.
  if (!heights.empty() && static_cast<float>(heights[heights.size() / 2]) * scale >= config.fine_below) return coarse;

  // Text too small for a box of its own at the scaled size still leaves
  // specks in the map: each is looked at again as if it were a small line.
  std::vector<TextBox> around = *coarse;
  // The smallest height in image pixels that reaches the limit after scaling: 12 / 0.5 = 24.
  const auto least = static_cast<std::uint32_t>(std::ceil(config.fine_below / scale));
  for (const Rect& r : specks) {
    TextBox b;
    const std::uint32_t h = std::max(r.height, least);
    // The speck grows evenly up and down, so 6 rows raised to 24 start 9 higher. The top may turn
    // negative here; fine_regions clips it.
    b.rect = Rect{r.left, r.top - static_cast<std::int32_t>((h - r.height) / 2), std::max(r.width, h), h};
    around.push_back(b);
  }
  std::vector<Rect> regions;
  // A negative `fine_margin` leaves the list empty, which leads to detecting the whole image
  // below.
  if (!around.empty() && config.fine_margin >= 0)
    regions = fine_regions(around, image.width, image.height, config.fine_margin, config.fine_end_margin);
  // Regions over most of the screen save little and cut more text at their
  // edges than the strips' overlaps do: such a screen is detected whole.
  double covered = 0;
  // Merged regions no longer overlap, so the plain sum counts no pixel twice.
  for (const Rect& r : regions) covered += double(r.width) * r.height;
  // A sparse screen (a keypad, a dialog) is detected whole: its text lies
  // apart, beyond the reach of what the scaled pass found.
  if (regions.empty() || covered > config.fine_most * double(image.width) * image.height ||
      coarse->size() < config.fine_whole_below)
    regions = {Rect{0, 0, image.width, image.height}};
  std::vector<TextBox> out;
  for (const Rect& region : regions) {
    auto boxes = detect_full_size(detector, image, region);
    if (!boxes) return boxes;
    std::move(boxes->begin(), boxes->end(), std::back_inserter(out));
  }
  // Large text of the scaled pass stays where the full size found nothing (a
  // tall box there is as often small lines run together).
  const std::size_t fine = out.size();
  for (const TextBox& c : *coarse) {
    // Smaller boxes of the scaled pass are dropped even where the full size found nothing.
    if (c.rect.height < config.fine_keep_above) continue;
    // Only the first `fine` entries are searched, so boxes kept from the scaled pass do not shut
    // each other out. A full-size box counts when its middle lies in `c`.
    if (std::none_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(fine), [&](const TextBox& b) {
          return holds(c.rect, b.rect.left + b.rect.width / 2.0f, b.rect.top + b.rect.height / 2.0f);
        }))
      out.push_back(c);
  }
  // Scan order, as one pass over the whole image would give it.
  std::stable_sort(out.begin(), out.end(), [](const TextBox& a, const TextBox& b) {
    return a.rect.top < b.rect.top || (a.rect.top == b.rect.top && a.rect.left < b.rect.left);
  });
  return out;
}

}  // namespace

// Swaps in the `unclip_ratio` outline only after detection is done, because strip ownership,
// heights and merging all work on the region outline.
std::expected<std::vector<TextBox>, OcrError> detect_text(const TextDetector& detector, const Image& image) {
  auto boxes = detect_regions(detector, image);
  if (!boxes) return boxes;
  for (TextBox& b : *boxes) {
    if (!b.returned) continue;
    const auto rect = bounds_of(*b.returned, image.width, image.height);
    // If the outline has no whole-pixel bounds in the image, the region's quad and rectangle stay
    // together unchanged.
    if (rect) {
      b.quad = *b.returned;
      b.rect = *rect;
    }
    // Cleared either way, so callers get boxes without this interim outline.
    b.returned.reset();
  }
  return boxes;
}

}  // namespace norlet::recognition

