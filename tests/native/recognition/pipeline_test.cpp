#include <gtest/gtest.h>

#include <cstdio>

#include "accuracy_set.h"
#include "recognition/embedded_assets.h"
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

TEST(RecognitionAccuracy, RenderedSetIsReadAtTheEmbeddedUnclipRatio) {
  auto cases = testing::load_accuracy_set(NORLET_OCR_ACCURACY_DIR);
  ASSERT_EQ(cases.size(), 8u);
  AccuracyScore total;
  for (const auto& c : cases) {
    auto lines = recognize_image(shared_holder(), c.image);
    ASSERT_TRUE(lines) << c.name << ": " << lines.error().text();
    AccuracyScore s = testing::score_lines(c.expected, *lines);
    std::printf("[ocr-test] %-18s %zu/%zu lines exact, %.1f%% chars\n", c.name.c_str(), s.exact, s.lines,
                100 * s.char_accuracy());
    total += s;
  }
  for (const auto& m : total.misses) std::printf("[ocr-test]   %s\n", m.c_str());
  std::printf("[ocr-test] total %zu/%zu lines exact, %.2f%% chars\n", total.exact, total.lines,
              100 * total.char_accuracy());
  EXPECT_GE(total.char_accuracy(), 0.95);
  EXPECT_GE(double(total.exact) / total.lines, 0.90);
}

}  // namespace
}  // namespace norlet::recognition
