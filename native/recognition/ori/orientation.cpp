/*
 * Finds how far an image is turned, by one of two routes that share the same input preparation and
 * score decoding. classify_orientation runs the whole image through the model once.
 * vote_line_orientation cuts out a few text lines, runs them in batches and takes the angle a
 * strict majority agrees on. rotate_for_angle then maps an angle to the turn to apply. The same
 * config has to be used for preparing and decoding, as it holds both the input size and the class
 * angles.
 */
#include "recognition/ori/orientation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "base/try.h"
#include "recognition/preprocess/image_ops.h"

namespace norlet::recognition {

namespace {

// An RGB copy of one rectangle of an image in any pixel format.
Image crop(const Image& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) {
  Image out{w, h, PixelFormat::Rgb8, std::vector<std::uint8_t>(std::size_t{w} * h * 3)};
  const std::size_t ch = channel_count(image.format);
  for (std::uint32_t y = 0; y < h; ++y) {
    // Nothing here checks the rectangle: it must lie inside the image, and the pixel buffer must
    // be complete.
    const std::uint8_t* src = &image.pixels[((std::size_t{y0} + y) * image.width + x0) * ch];
    std::uint8_t* dst = &out.pixels[std::size_t{y} * w * 3];
    if (ch == 3) {
      std::copy_n(src, std::size_t{w} * 3, dst);
      continue;
    }
    for (std::uint32_t x = 0; x < w; ++x, src += ch, dst += 3) {
      dst[0] = src[0];
      // Formats with one channel repeat it as grey; with four, the last is dropped.
      dst[1] = src[ch > 1 ? 1 : 0];
      dst[2] = src[ch > 1 ? 2 : 0];
    }
  }
  return out;
}

}  // namespace

// With keep_aspect the height is fixed and the width follows, up to input_width. Otherwise the
// short side is scaled to resize_short_side and the centre cut out: 1000x500 with the defaults
// becomes 512x256, cut at x = 144, y = 16.
std::expected<Image, OcrError> prepare_orientation_image(const Image& image, const OcrOrientationConfig& config) {
  const std::uint32_t ih = config.input_height, iw = config.input_width;
  if (ih == 0 || iw == 0) return std::unexpected(OcrError::preprocessing("Target size must be greater than zero"));
  const double W = image.width, H = image.height;
  const Image& src = image;  // the resize converts grey itself
  if (config.keep_aspect) {
    // The zero check above also keeps the clamp's bounds in order, 1 <= iw.
    std::uint32_t w = std::clamp<std::uint32_t>(round_to_u32(W / std::max(H, 1.0) * ih), 1, iw);
    return to_rgb(lanczos3_resize(src, w, ih));
  }
  double s = config.resize_short_side / std::max(std::min(W, H), 1.0);
  std::uint32_t w = std::max<std::uint32_t>(round_to_u32(W * s), 1), h = std::max<std::uint32_t>(round_to_u32(H * s), 1);
  Image resized = to_rgb(lanczos3_resize(src, w, h));
  // The cut would not fit, and its offsets would wrap below zero, so the image is stretched to the
  // exact size instead.
  if (w < iw || h < ih) return to_rgb(lanczos3_resize(resized, iw, ih));
  return crop(resized, (w - iw) / 2, (h - ih) / 2, iw, ih);
}

std::expected<Tensor, OcrError> prepare_orientation_input(const Image& image, const OcrOrientationConfig& config) {
  auto prepared = prepare_orientation_image(image, config);
  NORLET_TRY(prepared);
  const std::uint32_t ih = config.input_height, iw = config.input_width;
  Tensor t;
  t.shape = {1, 3, ih, iw};
  // An image narrower than the input leaves the columns to its right at 0, which after
  // normalisation stands for a pixel equal to the mean.
  t.data.assign(std::size_t{3} * ih * iw, 0.0f);
  const std::uint32_t rows = std::min(prepared->height, ih), cols = std::min(prepared->width, iw);
  for (int plane = 0; plane < 3; ++plane) {
    const int channel = 2 - plane;  // planes run blue, green, red
    for (std::uint32_t y = 0; y < rows; ++y)
      for (std::uint32_t x = 0; x < cols; ++x) {
        float v = prepared->pixels[(std::size_t{y} * prepared->width + x) * 3 + channel];
        // mean and std are indexed by plane, not by the RGB channel. With the defaults, 0 maps to
        // -1 and 255 to 1.
        t.data[(std::size_t(plane) * ih + y) * iw + x] = (v / 255.0f - config.mean[plane]) / config.std[plane];
      }
  }
  return t;
}

// Softmax over the first `classes` values only, so a batched output must be split into rows before
// it comes here.
std::expected<Orientation, OcrError> orientation_from_output(const Tensor& output, const OcrOrientationConfig& config) {
  if (output.shape.empty()) return std::unexpected(OcrError::postprocessing("Orientation model output shape is empty"));
  const std::size_t classes = output.shape.back();
  if (classes == 0) return std::unexpected(OcrError::postprocessing("Orientation model output classes is zero"));
  if (output.data.empty()) return std::unexpected(OcrError::postprocessing("Orientation model output data is empty"));
  if (output.data.size() < classes)
    return std::unexpected(OcrError::postprocessing("Orientation model output data size mismatch"));

  // Subtracting the largest score makes the largest exponent 0, so exp cannot overflow. A NaN
  // score is left out of the maximum but still turns the sum, and with it the confidence, into
  // NaN.
  float max_score = -INFINITY;
  for (std::size_t k = 0; k < classes; ++k)
    if (!std::isnan(output.data[k])) max_score = std::max(max_score, output.data[k]);
  std::vector<float> prob(classes);
  float sum = 0;
  for (std::size_t k = 0; k < classes; ++k) sum += prob[k] = std::exp(output.data[k] - max_score);
  for (float& p : prob) p = sum == 0.0f ? 0.0f : p / sum;

  std::size_t best = 0;
  for (std::size_t k = 1; k < classes; ++k)
    if (prob[k] >= prob[best]) best = k;  // the last of equal maxima wins

  Orientation o;
  o.confidence = prob[best];
  // The configured angles apply only when there is one per class. Otherwise two classes mean 0 and
  // 180, four mean quarter turns (class 3 is 270), and any other count gives the bare class index.
  if (classes == config.angles.size()) o.angle = config.angles[best];
  else if (classes == 2) o.angle = best == 0 ? 0 : 180;
  else if (classes == 4) o.angle = static_cast<std::int32_t>(90 * best);
  else o.angle = static_cast<std::int32_t>(best);
  return o;
}

std::expected<Orientation, OcrError> classify_orientation(const Image& image, const InferenceEngine& engine,
                                                          const OcrOrientationConfig& config) {
  auto input = prepare_orientation_input(image, config);
  NORLET_TRY(input);
  auto output = run_inference(engine, *input);
  if (!output) return std::unexpected(OcrError::from(output.error()));
  return orientation_from_output(*output, config);
}

Image rotate_for_angle(const Image& image, std::int32_t angle) {
  // C++'s % keeps the sign, so 360 is added and reduced again: -90 becomes 270. Angles off the
  // quarter turns return the image unturned.
  switch (((angle % 360) + 360) % 360) {
    case 90: return turn_image(image, Turn::CounterClockwise90);
    case 180: return turn_image(image, Turn::Half);
    case 270: return turn_image(image, Turn::Clockwise90);
    default: return image;
  }
}

std::int32_t vote_line_orientation(const Image& image, std::span<const Rect> regions, const InferenceEngine& engine,
                                   const OcrOrientationConfig& config, float min_confidence) {
  // A handful of lines settles a page; classifying every line of a dense one would only cost time.
  constexpr std::size_t kMaxVotingLines = 8;
  // crop reads by width and height alone, so a short pixel buffer has to be turned away here.
  if (image.pixels.size() < image.expected_size()) return 0;
  std::vector<Rect> voting;
  // Rectangles that are skipped do not use up a voting place.
  for (std::size_t i = 0; i < regions.size() && voting.size() < kMaxVotingLines; ++i) {
    const Rect& r = regions[i];
    std::uint32_t x0 = static_cast<std::uint32_t>(std::max(r.left, 0)), y0 = static_cast<std::uint32_t>(std::max(r.top, 0));
    if (x0 >= image.width || y0 >= image.height) continue;
    // x0 and y0 are inside the image by now, so the subtractions cannot wrap, and the clipped
    // rectangle meets what crop requires.
    std::uint32_t w = std::min(r.width, image.width - x0), h = std::min(r.height, image.height - y0);
    if (w == 0 || h == 0) continue;
    voting.push_back(Rect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), w, h});
  }
  if (voting.empty()) return 0;

  // The lines go to the model in one batch per thread, the batches side by
  // side: a page's 8 lines took 5.4 ms in one run on one thread.
  const std::size_t runs = std::min(engine_worker_count(engine), voting.size());
  // Spreads the lines evenly: 8 lines over 3 runs start at 0, 2 and 5, and k = runs gives the end,
  // 8. With no more runs than lines, no batch is empty.
  auto first_line = [&](std::size_t k) { return voting.size() * k / runs; };
  // One batch per run, kept here because the input view refers to it during the run. Each run
  // writes only its own batch and its own stretch of `found`, so runs side by side need no lock.
  std::vector<Tensor> batches(runs);
  std::vector<std::optional<Orientation>> found(voting.size());
  auto make_input = [&](std::size_t k, std::size_t, TensorView& input) {
    Tensor& batch = batches[k];
    for (std::size_t i = first_line(k); i < first_line(k + 1); ++i) {
      const Rect& r = voting[i];
      auto line = prepare_orientation_input(
          crop(image, static_cast<std::uint32_t>(r.left), static_cast<std::uint32_t>(r.top), r.width, r.height), config);
      if (!line) return false;
      if (batch.shape.empty()) batch.shape = line->shape;
      batch.data.insert(batch.data.end(), line->data.begin(), line->data.end());
    }
    // Each line was prepared as a batch of one; the joined data needs the real line count in
    // front.
    batch.shape[0] = first_line(k + 1) - first_line(k);
    input = TensorView::of(batch);
    return true;
  };
  auto read_output = [&](std::size_t k, std::size_t, const OutputView& output) {
    const std::size_t lines = first_line(k + 1) - first_line(k);
    // The split into rows below holds only if the first dimension counts the lines.
    if (output.shape.empty() || output.shape[0] != lines) return false;
    const std::size_t per_line = output.data.size() / lines;
    for (std::size_t i = 0; i < lines; ++i) {
      Tensor row;
      // Drops the batch dimension, so [3, 2] is decoded as three rows of shape [2].
      row.shape.assign(output.shape.begin() + 1, output.shape.end());
      row.data.assign(output.data.begin() + i * per_line, output.data.begin() + (i + 1) * per_line);
      if (auto o = orientation_from_output(row, config)) found[first_line(k) + i] = *o;
    }
    return true;
  };
  // A stream that did not finish counts as no turn, whatever `found` already holds.
  if (!run_inference_stream(engine, runs, make_input, read_output)) return 0;

  std::map<std::int32_t, std::size_t> votes;
  std::size_t voters = 0;
  for (const auto& o : found) {
    // Written as a negated >= so that a NaN confidence is left out as well.
    if (!o || !(o->confidence >= min_confidence)) continue;
    // Lines read as upright count here too, and so weigh against a turn.
    ++voters;
    ++votes[((o->angle % 360) + 360) % 360];
  }
  // More than half is needed: 4 of 8 voters fail (8 > 8), 5 pass (10 > 8). At most one angle can
  // reach that, so the map's order does not matter.
  for (const auto& [angle, count] : votes)
    if (angle != 0 && count * 2 > voters) return angle;
  return 0;
}

}  // namespace norlet::recognition
