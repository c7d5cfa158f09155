#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "accuracy_set.h"
#include "recognition/embedded_models.h"
#include "recognition/pipeline.h"

namespace norlet::recognition {
namespace {

using testing::AccuracyScore;

const OcrEngineHolder& shared_holder() {
  static OcrEngineHolder holder = [] {
    auto h = build_embedded_engine_holder();
    if (!h) {
      std::fprintf(stderr, "[ocr-test] %s\n", h.error().text().c_str());
      std::abort();
    }
    return std::move(*h);
  }();
  return holder;
}

AccuracyScore read_set(const std::vector<testing::AccuracyCase>& cases) {
  AccuracyScore total;
  for (const auto& c : cases) {
    auto lines = recognize_image(shared_holder(), c.image);
    EXPECT_TRUE(lines) << c.name << ": " << lines.error().text();
    if (!lines) continue;
    AccuracyScore s = testing::score_lines(c.expected, *lines);
    std::printf("[ocr-test] %-18s %zu/%zu lines exact, %.1f%% chars\n", c.name.c_str(), s.exact, s.lines,
                100 * s.char_accuracy());
    total += s;
  }
  for (const auto& m : total.misses) std::printf("[ocr-test]   %s\n", m.c_str());
  std::printf("[ocr-test] total %zu/%zu lines exact, %.2f%% chars\n", total.exact, total.lines,
              100 * total.char_accuracy());
  return total;
}

TEST(RecognitionAccuracy, RenderedSetIsReadAtTheEmbeddedUnclipRatio) {
  auto cases = testing::load_accuracy_set(NORLET_OCR_ACCURACY_DIR);
  ASSERT_EQ(cases.size(), 8u);
  AccuracyScore total = read_set(cases);
  EXPECT_GE(total.char_accuracy(), 0.95);
  EXPECT_GE(double(total.exact) / total.lines, 0.90);
}

// Settings pages in both themes, coloured buttons, a table with currency and
// units, small text, a log view, check boxes and icons, mixed Chinese and Latin.
// The model still reads a monospaced O as 0 and drops a space next to digits
// and CJK here and there.
TEST(RecognitionAccuracy, UiScreensAreRead) {
  auto cases = testing::load_accuracy_set(std::string(NORLET_OCR_ACCURACY_DIR) + "/ui");
  ASSERT_FALSE(cases.empty());
  AccuracyScore total = read_set(cases);
  EXPECT_GE(total.char_accuracy(), 0.95);
  EXPECT_GE(double(total.exact) / total.lines, 0.90);
}

TEST(RecognizeImage, BlankImageGivesNoLines) {
  Image white{640, 360, PixelFormat::Rgba8, std::vector<std::uint8_t>(640 * 360 * 4, 255)};
  auto lines = recognize_image(shared_holder(), white);
  ASSERT_TRUE(lines) << lines.error().text();
  EXPECT_TRUE(lines->empty());
}

TEST(RecognizeImage, DetectionFailureComesBackUnchanged) {
  Image broken{640, 360, PixelFormat::Rgba8, std::vector<std::uint8_t>(1000, 255)};
  auto lines = recognize_image(shared_holder(), broken);
  ASSERT_FALSE(lines);
  EXPECT_EQ(lines.error().text(),
            "Preprocessing error: Image resize failed: Pixel type of source image does not match to destination image");
}

TEST(RecognizeImage, LinesCarryTheirPaddedBoxes) {
  Image img = testing::load_png_rgba(std::string(NORLET_OCR_ACCURACY_DIR) + "/en_line.png");
  auto boxes = detect_text(TextDetector{shared_holder().det_engine, shared_holder().det_config}, img);
  ASSERT_TRUE(boxes);
  ASSERT_EQ(boxes->size(), 1u);
  auto lines = recognize_image(shared_holder(), img);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 1u);
  TextBox padded = (*boxes)[0];
  pad_text_box(padded, shared_holder().det_config.padding, img.width, img.height);
  EXPECT_EQ((*lines)[0].box.rect, padded.rect);
  EXPECT_GE((*lines)[0].score, 0.5f);
}

TEST(RecognizeImage, SmallImagesAreDetectedOnTheirOwnEngineWithTheSameBoxes) {
  const OcrEngineHolder& h = shared_holder();
  ASSERT_TRUE(h.small_detection);
  const TextDetector both{h.det_engine, h.det_config, nullptr, &*h.small_detection};
  const std::size_t limit = h.small_detection->max_pixels;
  EXPECT_EQ(&detection_engine_for(both, limit), &h.small_detection->engine);
  EXPECT_EQ(&detection_engine_for(both, limit + 1), &h.det_engine);
  EXPECT_EQ(&detection_engine_for(TextDetector{h.det_engine, h.det_config}, 1), &h.det_engine);

  // Whichever engine reads it, an image gives the same boxes.
  std::size_t small = 0;
  for (const char* dir : {"", "/ui"})
    for (const auto& c : testing::load_accuracy_set(std::string(NORLET_OCR_ACCURACY_DIR) + dir)) {
      auto input = prepare_detection_input(c.image, h.det_config);
      ASSERT_TRUE(input);
      if (input->tensor.shape[2] * input->tensor.shape[3] > limit) continue;
      ++small;
      auto on_small = detect_text(both, c.image);
      auto on_main = detect_text(TextDetector{h.det_engine, h.det_config}, c.image);
      ASSERT_TRUE(on_small && on_main) << c.name;
      ASSERT_EQ(on_small->size(), on_main->size()) << c.name;
      for (std::size_t i = 0; i < on_small->size(); ++i) EXPECT_EQ((*on_small)[i].rect, (*on_main)[i].rect) << c.name;
    }
  EXPECT_GE(small, 3u);
}

TEST(RecognizeImage, WithoutAnOrientationStageAnUpsideDownPageStaysUnturned) {
  auto holder = build_embedded_engine_holder();
  ASSERT_TRUE(holder);
  holder->orientation.reset();
  auto cases = testing::load_accuracy_set(NORLET_OCR_ACCURACY_DIR);
  for (const auto& c : cases) {
    if (c.name != "document_rot180") continue;
    auto lines = recognize_image(*holder, c.image);
    ASSERT_TRUE(lines) << lines.error().text();
    EXPECT_EQ(testing::score_lines(c.expected, *lines).exact, 0u);
    // The shared holder's line vote turns the same page and reads it.
    auto turned = recognize_image(shared_holder(), c.image);
    ASSERT_TRUE(turned);
    EXPECT_EQ(testing::score_lines(c.expected, *turned).exact, c.expected.size());
  }
}

TEST(FilterByScore, KeepsNonEmptyLinesScoredHighEnoughInOrder) {
  auto result = [](std::string text, float score) { return RecognizedText{std::move(text), {}, score}; };
  std::vector<RecognizedText> results = {result("B", 0.9f),   result("low", 0.45f), result("A", 0.5f),
                                         result("", 0.0f),    result("nan", std::nanf("")), result("C", 0.7f)};
  std::vector<TextBox> boxes(7);
  for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i].rect.left = static_cast<std::int32_t>(i);
  auto lines = filter_by_score(results, boxes, 0.5f);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "B");
  EXPECT_EQ(lines[1].text, "A");
  EXPECT_EQ(lines[1].box.rect.left, 2);
  EXPECT_EQ(lines[2].text, "C");

  // Fewer results than boxes: pairs by position, the surplus boxes go.
  EXPECT_EQ(filter_by_score({result("x", 0.9f)}, boxes, 0.5f).size(), 1u);
}

}  // namespace
}  // namespace norlet::recognition
