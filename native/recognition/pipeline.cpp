#include "recognition/pipeline.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/try.h"
#include "recognition/icon_lines.h"
#include "recognition/rec/width_forms.h"
#include "recognition/preprocess/image_ops.h"

namespace norlet::recognition {

namespace {

// Only quarter and half turns change the image; any other angle leaves it as it is.
bool rotates(std::int32_t angle) {
  const std::int32_t a = ((angle % 360) + 360) % 360;
  return a == 90 || a == 180 || a == 270;
}

}  // namespace

std::vector<TextLine> filter_by_score(std::vector<RecognizedText> results, const std::vector<TextBox>& boxes,
                                      float min_line_score) {
  std::vector<TextLine> lines;
  const std::size_t n = std::min(results.size(), boxes.size());
  for (std::size_t i = 0; i < n; ++i) {
    RecognizedText& r = results[i];
    if (r.text.empty() || !(r.score >= min_line_score)) continue;  // NaN is dropped too
    lines.push_back(TextLine{std::move(r.text), boxes[i], r.score});
  }
  return lines;
}

std::vector<TextLine> drop_repeated_lines(std::vector<TextLine> lines) {
  auto area = [](const Rect& r) { return std::int64_t{r.width} * r.height; };
  std::vector<bool> dropped(lines.size(), false);
  for (std::size_t i = 0; i < lines.size(); ++i)
    for (std::size_t j = i + 1; j < lines.size() && !dropped[i]; ++j) {
      if (dropped[j]) continue;
      const Rect &a = lines[i].box.rect, &b = lines[j].box.rect;
      const std::int64_t w = std::min<std::int64_t>(a.left + std::int64_t{a.width}, b.left + std::int64_t{b.width}) -
                             std::max(a.left, b.left);
      const std::int64_t h = std::min<std::int64_t>(a.top + std::int64_t{a.height}, b.top + std::int64_t{b.height}) -
                             std::max(a.top, b.top);
      if (w <= 0 || h <= 0 || 2 * w * h <= std::min(area(a), area(b))) continue;
      // The larger box holds the line; on a tie, the longer reading.
      const bool i_smaller = area(a) < area(b) || (area(a) == area(b) && lines[i].text.size() < lines[j].text.size());
      dropped[i_smaller ? i : j] = true;
    }
  std::vector<TextLine> kept;
  kept.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!dropped[i]) kept.push_back(std::move(lines[i]));
  return kept;
}

std::expected<std::vector<TextLine>, OcrError> recognize_image(const OcrEngineHolder& holder, const Image& image) {
  // The input is only read; a turned copy replaces it when orientation says so.
  std::optional<Image> turned;
  auto working = [&]() -> const Image& { return turned ? *turned : image; };
  const OrientationStage* orientation = holder.orientation ? &*holder.orientation : nullptr;
  const float min_confidence = holder.pipeline.orientation_min_confidence;
  if (orientation && orientation->config.source == OrientationSource::WholeImage) {
    auto o = classify_orientation(image, orientation->engine, orientation->config);
    // A failed or unsure classification leaves the image as it came.
    if (o && o->confidence >= min_confidence && rotates(o->angle)) turned = rotate_for_angle(image, o->angle);
  }

  const TextDetector detector{holder.det_engine, holder.det_config, &holder.detection_scratch,
                              holder.small_detection ? &*holder.small_detection : nullptr};
  auto boxes = detect_text(detector, working());
  NORLET_TRY(boxes);
  if (orientation && orientation->config.source == OrientationSource::DetectedLines && !boxes->empty()) {
    // A line classifier needs the lines first; when they say the page is
    // turned, turn it and find the lines again on the upright image.
    // The classifier sees each line as the recogniser would, with its margin.
    std::vector<Rect> regions;
    for (const TextBox& b : *boxes) regions.push_back(read_region(b, 0, 0, working().width, working().height).rect);
    std::int32_t angle = vote_line_orientation(working(), regions, orientation->engine, orientation->config, min_confidence);
    if (angle != 0) {
      turned = rotate_for_angle(working(), angle);
      boxes = detect_text(detector, *turned);
      NORLET_TRY(boxes);
    }
  }
  if (boxes->empty()) return std::vector<TextLine>{};
  const Image& page = working();
  // The recogniser reads each line with the margin it needs around the
  // glyphs; the line comes back with the box of the text it read.
  std::vector<TextBox> read;
  read.reserve(boxes->size());
  for (TextBox& b : *boxes) {
    read.push_back(read_region(b, holder.rec_config.read_margin, holder.rec_config.read_end_margin, page.width,
                               page.height));
    b.read.reset();
    pad_text_box(b, holder.det_config.padding, page.width, page.height);
    // A region whose corners fell onto one line (a small blob's rectangle
    // turned by 45 degrees) is read from its padded box.
    if (read.back().rect.height < 2 || read.back().rect.width < 2) read.back() = b;
  }

  // Lines are sampled straight from the page's colour channels.
  auto results = recognize_lines(page, read, holder.rec_engine, holder.charset, holder.rec_config,
                                 holder.lone_line_engine ? &*holder.lone_line_engine : nullptr);
  NORLET_TRY(results);
  // An icon beside a line (an avatar's initial, a bullet) is often found
  // as a box of its own over the line's first glyph: read twice, it would
  // come back twice.
  for (RecognizedText& r : *results) {
    narrow_latin_forms(r);
    drop_leading_icon(r, holder.pipeline);
  }
  // An icon in a box of its own beside its label reads as a character of
  // like strokes, often above the line score.
  auto lines = drop_repeated_lines(filter_by_score(std::move(*results), *boxes, holder.pipeline.min_line_score));
  return drop_icon_lines(std::move(lines), holder.pipeline);
}

void drop_ocr_engine_holder(OcrEngineSlot& slot) {
  // Each engine's release destroys its native engine; the lists go with the holder.
  slot = std::monostate{};
}

}  // namespace norlet::recognition
