#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "accuracy_set.h"
#include "recognition/embedded_models.h"
#include "recognition/icon_lines.h"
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

// A line of text in a box, for the tests that only look at boxes.
TextLine line_in(std::string text, std::int32_t left, std::int32_t top, std::uint32_t width, std::uint32_t height) {
  TextLine l;
  l.text = std::move(text);
  l.box.rect = Rect{left, top, width, height};
  return l;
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
  // 53 of 62 since lines read with a margin that follows the text instead of
  // 15 px: short units run together ("3pcs", "2TB") and icons at a line's end
  // come in ("¥09:00").
  EXPECT_GE(double(total.exact) / total.lines, 0.85);
}

// The held-out part of the web-rendered UI screens, read as the features use
// the result: boxes grouped into rows. No setting was chosen on these screens.
TEST(RecognitionAccuracy, HeldOutUiScreensReadByRowsWithBoxesOfTheTextsSize) {
  auto cases = testing::load_screen_set(std::string(NORLET_OCR_SCREENS_DIR) + "/held");
  ASSERT_EQ(cases.size(), 44u);
  AccuracyScore rows, pieces;
  std::vector<double> ratios;
  std::size_t shared = 0, icon_repeats = 0, repeats = 0;
  for (const auto& c : cases) {
    auto lines = recognize_image(shared_holder(), c.image);
    ASSERT_TRUE(lines) << c.name << ": " << lines.error().text();
    rows += testing::score_rows(c.rows, *lines);
    pieces += testing::score_pieces(c.rows, *lines);
    const auto fit = testing::box_fit(c.rows, *lines);
    ratios.insert(ratios.end(), fit.small_ratios.begin(), fit.small_ratios.end());
    if (c.name.rfind("dense_list", 0) == 0) shared += fit.shared;
    icon_repeats += fit.icon_repeats;
    repeats += testing::repeated_boxes(*lines).size();
  }
  for (const auto& m : rows.misses) std::printf("[ocr-test]   row %s\n", m.c_str());
  for (const auto& m : pieces.end_losses) std::printf("[ocr-test]   end loss %s\n", m.c_str());
  std::printf("[ocr-test] held out: rows %.2f%% chars, pieces %.2f%% chars, %zu end losses, small text boxes %.2fx "
              "their text's height\n",
              100 * rows.char_accuracy(), 100 * pieces.char_accuracy(), pieces.end_losses.size(),
              testing::median(ratios));
  EXPECT_GE(rows.char_accuracy(), 0.97);
  EXPECT_GE(pieces.char_accuracy(), 0.94);
  EXPECT_LE(testing::median(ratios), 1.6);
  EXPECT_EQ(shared, 0u);
  EXPECT_EQ(icon_repeats, 0u);  // 16 with boxes padded by 15 px
  EXPECT_EQ(repeats, 0u);
}

// 12 px code on a 2560 px screen is under 5 px high where detection sees the
// screen scaled down: the screen is detected again at full size, in strips
// whose overlaps give no line twice.
TEST(RecognizeImage, SmallTextOnALargeScreenIsFoundAtFullSize) {
  auto cases = testing::load_screen_set(std::string(NORLET_OCR_SCREENS_DIR) + "/tune");
  auto it = std::find_if(cases.begin(), cases.end(), [](const auto& c) { return c.name == "code_93_2560x1440_100"; });
  ASSERT_NE(it, cases.end());
  auto holder = build_embedded_engine_holder();
  ASSERT_TRUE(holder);
  ASSERT_GT(holder->det_config.fine_below, 0.0f);
  auto lines = recognize_image(*holder, it->image);
  ASSERT_TRUE(lines) << lines.error().text();
  EXPECT_GE(testing::score_pieces(it->rows, *lines).char_accuracy(), 0.9);
  EXPECT_TRUE(testing::repeated_boxes(*lines).empty());
  holder->det_config.fine_below = 0;
  auto coarse = recognize_image(*holder, it->image);
  ASSERT_TRUE(coarse);
  EXPECT_LT(testing::score_pieces(it->rows, *coarse).char_accuracy(), 0.5);
}

// Detected again at full size only around what the scaled pass found, a
// screen reads as well as detected whole: lone calendar digits too small for
// a box at the scaled size, words at the ends of lines, and a sheet whose
// cells make one region over the whole screen, in strips.
TEST(RecognizeImage, FullSizeAroundTheScaledBoxesReadsAsTheWholeScreen) {
  auto cases = testing::load_screen_set(std::string(NORLET_OCR_SCREENS_DIR) + "/tune");
  auto holder = build_embedded_engine_holder();
  ASSERT_TRUE(holder);
  ASSERT_GE(holder->det_config.fine_margin, 0.0f);
  for (const char* name : {"calendar_54_1280x800_100", "notify_23_2560x1440_100", "sheet_65_2560x1440_100"}) {
    auto it = std::find_if(cases.begin(), cases.end(), [&](const auto& c) { return c.name == name; });
    ASSERT_NE(it, cases.end()) << name;
    holder->det_config.fine_margin = kEmbeddedFineMargin;
    auto around = recognize_image(*holder, it->image);
    holder->det_config.fine_margin = -1;
    auto whole = recognize_image(*holder, it->image);
    ASSERT_TRUE(around && whole) << name;
    EXPECT_GE(testing::score_pieces(it->rows, *around).char_accuracy(),
              testing::score_pieces(it->rows, *whole).char_accuracy() - 0.01)
        << name;
    EXPECT_LE(testing::repeated_boxes(*around).size(), testing::repeated_boxes(*whole).size()) << name;
  }
}

// The returned box's ratio moves only the returned box: a screen detected
// again at full size is detected in the same regions, the same lines found,
// each in a box within the one of the region ratio.
TEST(RecognizeImage, ReturnedBoxRatioLeavesWhatDetectionFindsAlone) {
  auto cases = testing::load_screen_set(std::string(NORLET_OCR_SCREENS_DIR) + "/tune");
  const OcrEngineHolder& h = shared_holder();
  ASSERT_GT(h.det_config.region_unclip_ratio, 0.0f);
  OcrDetectConfig wide = h.det_config, narrow = h.det_config;
  wide.unclip_ratio = h.det_config.region_unclip_ratio;
  narrow.unclip_ratio = 1.0f;
  for (const char* name : {"calendar_54_1280x800_100", "sheet_50_1366x768_150"}) {
    auto it = std::find_if(cases.begin(), cases.end(), [&](const auto& c) { return c.name == name; });
    ASSERT_NE(it, cases.end()) << name;
    auto at_region = detect_text(TextDetector{h.det_engine, wide}, it->image);
    auto smaller = detect_text(TextDetector{h.det_engine, narrow}, it->image);
    ASSERT_TRUE(at_region && smaller) << name;
    ASSERT_EQ(smaller->size(), at_region->size()) << name;
    std::size_t lower = 0;
    for (std::size_t i = 0; i < smaller->size(); ++i) {
      const Rect &s = (*smaller)[i].rect, &r = (*at_region)[i].rect;
      EXPECT_TRUE(s.left >= r.left && s.top >= r.top && s.left + s.width <= r.left + r.width &&
                  s.top + s.height <= r.top + r.height)
          << name << " box " << i << ": " << s.left << "," << s.top << " " << s.width << "x" << s.height << " in "
          << r.left << "," << r.top << " " << r.width << "x" << r.height;
      lower += s.height < r.height;
    }
    EXPECT_GT(lower, smaller->size() / 2) << name;
  }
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

// The returned box is the text's own: every dark blob (a descender, the dot
// of an i, a stroke of a Han character) whose middle lies in a box lies
// wholly in it, small text and large.
TEST(RecognizeImage, ReturnedBoxesHoldTheInkOfTheirText) {
  for (const char* name : {"en_line", "zh_line", "ui_small", "document", "page30"}) {
    const Image img = testing::load_png_rgba(std::string(NORLET_OCR_ACCURACY_DIR) + "/" + name + ".png");
    auto lines = recognize_image(shared_holder(), img);
    ASSERT_TRUE(lines) << name;
    ASSERT_FALSE(lines->empty()) << name;
    const std::uint32_t w = img.width, h = img.height;
    auto dark = [&](std::uint32_t x, std::uint32_t y) {
      const std::uint8_t* p = &img.pixels[(std::size_t{y} * w + x) * 4];
      return p[0] + p[1] + p[2] < 3 * 128;
    };
    std::vector<bool> seen(std::size_t{w} * h, false);
    std::size_t blobs = 0;
    for (std::uint32_t y0 = 0; y0 < h; ++y0)
      for (std::uint32_t x0 = 0; x0 < w; ++x0) {
        if (seen[std::size_t{y0} * w + x0] || !dark(x0, y0)) continue;
        // One blob, 8-connected, and its bounds.
        std::uint32_t left = x0, right = x0, top = y0, bottom = y0;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> todo{{x0, y0}};
        seen[std::size_t{y0} * w + x0] = true;
        while (!todo.empty()) {
          const auto [x, y] = todo.back();
          todo.pop_back();
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const std::int64_t nx = std::int64_t{x} + dx, ny = std::int64_t{y} + dy;
              if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
              const std::size_t k = std::size_t(ny) * w + std::size_t(nx);
              if (seen[k] || !dark(std::uint32_t(nx), std::uint32_t(ny))) continue;
              seen[k] = true;
              todo.emplace_back(std::uint32_t(nx), std::uint32_t(ny));
            }
        }
        const float cx = (left + right + 1) / 2.0f, cy = (top + bottom + 1) / 2.0f;
        bool in_a_box = false, held = false;
        std::string boxes;
        for (const TextLine& l : *lines) {
          const Rect& r = l.box.rect;
          if (cx < r.left || cx > r.left + float(r.width) || cy < r.top || cy > r.top + float(r.height)) continue;
          in_a_box = true;
          boxes += " " + std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width) + "x" +
                   std::to_string(r.height);
          held = held || (std::int64_t{left} >= r.left && std::int64_t{right} < r.left + std::int64_t{r.width} &&
                          std::int64_t{top} >= r.top && std::int64_t{bottom} < r.top + std::int64_t{r.height});
        }
        if (!in_a_box) continue;
        ++blobs;
        EXPECT_TRUE(held) << name << ": ink " << left << "," << top << " to " << right << "," << bottom << ", box" << boxes;
      }
    EXPECT_GE(blobs, 10u) << name;
  }
}

// Lines come back as a reader groups them into rows: boxes of one row
// overlap over most of their height, rows of a column beside sit a few
// pixels off, and padding does not change which is which.
TEST(ScreenScoring, RowsOfLinesJoinBoxesThatShareTheirHeight) {
  const auto line = line_in;
  struct Case {
    const char* what;
    std::vector<TextLine> lines;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"a label and a taller value", {line("Total", 10, 100, 60, 22), line("42", 300, 96, 30, 30)}, {"Total 42"}},
      {"left to right, whatever the order found", {line("right", 400, 50, 50, 20), line("left", 0, 51, 50, 20)}, {"left right"}},
      {"a column beside, a third of a box lower", {line("Inbox", 10, 100, 60, 22), line("Alice", 300, 108, 80, 22)},
       {"Inbox", "Alice"}},
      {"each box a little lower than the last",
       {line("a", 0, 0, 20, 22), line("b", 100, 5, 20, 22), line("c", 200, 10, 20, 22)},
       {"a b", "c"}},
      {"two lines of a list", {line("one", 0, 0, 40, 22), line("two", 0, 20, 40, 22)}, {"one", "two"}},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::rows_of_lines(c.lines), c.rows) << c.what;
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

TEST(DropRepeatedLines, TheLargerOfTwoBoxesOverTheSameTextStays) {
  const auto line = line_in;
  struct Case {
    const char* name;
    std::vector<TextLine> lines;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      // An avatar's initial found beside the line's first letter.
      {"icon over the line's start", {line("·E", 12, 400, 28, 23), line("Expense invoice", 23, 397, 256, 27)},
       {"Expense invoice"}},
      {"larger box later", {line("Expense invoice", 23, 397, 256, 27), line("·E", 12, 400, 28, 23)}, {"Expense invoice"}},
      // Padded boxes of neighbouring rows overlap by less than half.
      {"rows of a dense list", {line("first row", 10, 10, 200, 26), line("second row", 10, 26, 200, 26)},
       {"first row", "second row"}},
      {"words side by side", {line("Name", 10, 10, 60, 24), line("Value", 66, 10, 80, 24)}, {"Name", "Value"}},
      {"same box, the longer reading", {line("2", 0, 0, 40, 20), line("12", 0, 0, 40, 20)}, {"12"}},
      // Once dropped, a line no longer takes others with it.
      {"chain", {line("a", 0, 0, 20, 20), line("abc", 5, 0, 40, 20), line("abcdef", 30, 0, 200, 20)}, {"abc", "abcdef"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> kept;
    for (const TextLine& l : drop_repeated_lines(c.lines)) kept.push_back(l.text);
    EXPECT_EQ(kept, c.kept) << c.name;
  }
}

TEST(DropIconLines, AOneGlyphBoxBesideALineReadUnsurelyIsAnIcon) {
  const auto line = [](std::string text, std::int32_t left, std::int32_t top, std::uint32_t width, float score) {
    TextLine l = line_in(std::move(text), left, top, width, 24);
    l.score = score;
    return l;
  };
  OcrPipelineConfig config;
  config.icon_min_score = 0.9f;
  struct Case {
    const char* name;
    std::vector<TextLine> lines;
    std::vector<std::string> kept;
  };
  const TextLine label = line("\xE8\xB4\xA6\xE6\x88\xB7 settings", 44, 10, 200, 0.99f);
  const Case cases[] = {
      {"icon read as a CJK glyph", {line("\xE4\xB8\x89", 12, 10, 24, 0.7f), label}, {label.text}},
      {"icon read as a star, right of its line", {label, line("\xE2\x98\x85", 250, 12, 24, 0.6f)}, {label.text}},
      {"a glyph read surely", {line("\xE6\x98\xAF", 12, 10, 24, 0.95f), label}, {"\xE6\x98\xAF", label.text}},
      {"a lone glyph", {line("\xE6\x98\xAF", 12, 10, 24, 0.6f)}, {"\xE6\x98\xAF"}},
      {"digits and signs stay", {line("0", 12, 10, 24, 0.6f), line("=", 250, 10, 24, 0.6f), label},
       {"0", "=", label.text}},
      {"keypad", {line("\xC3\x97", 12, 10, 24, 0.7f), line("7", 44, 10, 24, 0.98f)}, {"\xC3\x97", "7"}},
      {"wider than a glyph", {line("\xE4\xB8\x89", 0, 10, 40, 0.7f), label}, {"\xE4\xB8\x89", label.text}},
      {"too far from the line", {line("\xE4\xB8\x89", 0, 10, 24, 0.7f), line("far", 100, 10, 100, 0.99f)},
       {"\xE4\xB8\x89", "far"}},
      {"on another row", {line("\xE4\xB8\x89", 12, 40, 24, 0.7f), label}, {"\xE4\xB8\x89", label.text}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> kept;
    for (const TextLine& l : drop_icon_lines(c.lines, config)) kept.push_back(l.text);
    EXPECT_EQ(kept, c.kept) << c.name;
  }
  config.icon_min_score = 0;
  EXPECT_EQ(drop_icon_lines(cases[0].lines, config).size(), 2u);
}

TEST(DropLeadingIcon, AnUnsureGlyphSetApartAtTheStartIsAnIcon) {
  OcrPipelineConfig config;
  config.icon_min_score = 0.9f;
  const auto reading = [](std::vector<std::pair<char32_t, float>> chars) {
    RecognizedText r;
    r.chars = std::move(chars);
    for (const auto& [c, p] : r.chars) append_utf8(r.text, c);
    return r;
  };
  const struct {
    const char* name;
    RecognizedText in;
    const char* text;
  } cases[] = {
      {"icon", reading({{U'\u4E09', 0.6f}, {U' ', 0.6f}, {U'\u8D26', 0.99f}, {U'\u6237', 0.99f}}),
       "\xE8\xB4\xA6\xE6\x88\xB7"},
      {"read surely", reading({{U'\u662F', 0.95f}, {U' ', 0.95f}, {U'\u8D26', 0.99f}, {U'\u6237', 0.99f}}),
       "\xE6\x98\xAF \xE8\xB4\xA6\xE6\x88\xB7"},
      {"a digit", reading({{U'8', 0.5f}, {U' ', 0.5f}, {U'a', 0.99f}, {U'b', 0.99f}}), "8 ab"},
      {"not set apart", reading({{U'\u4E09', 0.6f}, {U'\u8D26', 0.99f}, {U'\u6237', 0.99f}, {U'x', 0.99f}}),
       "\xE4\xB8\x89\xE8\xB4\xA6\xE6\x88\xB7x"},
      {"one character after it", reading({{U'\u4E09', 0.6f}, {U' ', 0.6f}, {U'\u8D26', 0.99f}, {U' ', 0.99f}}),
       "\xE4\xB8\x89 \xE8\xB4\xA6 "},
      // Against the label: a symbol before an ideograph, however sure, or a
      // closing mark no text starts with.
      {"star against a label", reading({{U'\u2605', 0.97f}, {U'\u5171', 0.99f}, {U'2', 0.99f}, {U'2', 0.99f}}),
       "\xE5\x85\xB1" "22"},
      {"closing mark against a label", reading({{U'\u3001', 0.99f}, {U'\u9690', 0.99f}, {U'\u79C1', 0.99f}}),
       "\xE9\x9A\x90\xE7\xA7\x81"},
      {"star before Latin", reading({{U'\u2605', 0.6f}, {U'T', 0.99f}, {U'o', 0.99f}, {U'p', 0.99f}}),
       "\xE2\x98\x85Top"},
      {"ideograph against a label", reading({{U'\u4E09', 0.6f}, {U'\u8D26', 0.99f}, {U'\u6237', 0.99f}}),
       "\xE4\xB8\x89\xE8\xB4\xA6\xE6\x88\xB7"},
      {"star and one character", reading({{U'\u2605', 0.6f}, {U'\u8D26', 0.99f}}), "\xE2\x98\x85\xE8\xB4\xA6"},
  };
  for (const auto& c : cases) {
    RecognizedText r = c.in;
    drop_leading_icon(r, config);
    EXPECT_EQ(r.text, c.text) << c.name;
    std::string from_chars;
    for (const auto& [ch, p] : r.chars) append_utf8(from_chars, ch);
    EXPECT_EQ(from_chars, r.text) << c.name;
  }
  RecognizedText r = cases[0].in;
  drop_leading_icon(r, config);
  EXPECT_FLOAT_EQ(r.score, 0.99f);
}

// A settings sidebar drawn by the web browser: line icons before the labels,
// Chinese beside digits with the spaces set between them.
TEST(RecognitionAccuracy, RealProgramScreenKeepsItsSpacesAndDropsItsIcons) {
  auto cases = testing::load_screen_set(std::string(NORLET_OCR_SCREENS_DIR) + "/real/tune");
  auto c = std::find_if(cases.begin(), cases.end(),
                        [](const auto& s) { return s.name == "browser_sidebar_1_light_13px_100"; });
  ASSERT_NE(c, cases.end());
  auto lines = recognize_image(shared_holder(), c->image);
  ASSERT_TRUE(lines) << lines.error().text();
  const auto rows = testing::rows_of_lines(*lines);
  // 通用 2022 年 1 月 3 日; 隐私 重量 59.2 kg; 快捷键 剩余 92 天
  const char* wanted[] = {"\xE9\x80\x9A\xE7\x94\xA8 2022 \xE5\xB9\xB4 1 \xE6\x9C\x88 3 \xE6\x97\xA5",
                          "\xE9\x9A\x90\xE7\xA7\x81 \xE9\x87\x8D\xE9\x87\x8F 59.2 kg",
                          "\xE5\xBF\xAB\xE6\x8D\xB7\xE9\x94\xAE \xE5\x89\xA9\xE4\xBD\x99 92 \xE5\xA4\xA9"};
  for (const char* want : wanted)
    EXPECT_NE(std::find(rows.begin(), rows.end(), want), rows.end()) << want;
  AccuracyScore score = testing::score_rows(c->rows, *lines);
  for (const auto& m : score.misses) std::printf("[ocr-test]   row %s\n", m.c_str());
  EXPECT_GE(score.char_accuracy(), 0.95);
}

TEST(RecognitionAccuracy, AnImageScaledByLittleIsDetectedAtItsOwnSize) {
  auto cases = testing::load_screen_set(std::string(NORLET_OCR_SCREENS_DIR) + "/real/tune");
  auto c = std::find_if(cases.begin(), cases.end(),
                        [](const auto& s) { return s.name == "dialog_question_light_200"; });
  ASSERT_NE(c, cases.end());
  ASSERT_EQ(c->image.width, 1056u);
  auto lines = recognize_image(shared_holder(), c->image);
  ASSERT_TRUE(lines) << lines.error().text();
  // Scaled to 960, the question (删除 3 个文件 共 12 MB?) read as noise.
  std::string all;
  for (const TextLine& l : *lines) all += l.text + "|";
  for (const char* part : {"\xE5\x88\xA0\xE9\x99\xA4 3", "12 MB?", "No", "Yes"})
    EXPECT_NE(all.find(part), std::string::npos) << part << " in " << all;
}

TEST(RecognitionAccuracy, KeypadKeysMissedByTheScaledPassAreRead) {
  auto cases = testing::load_screen_set(std::string(NORLET_OCR_SCREENS_DIR) + "/real/tune");
  auto c = std::find_if(cases.begin(), cases.end(),
                        [](const auto& s) { return s.name == "browser_keys_2_light_14px_125"; });
  ASSERT_NE(c, cases.end());
  auto lines = recognize_image(shared_holder(), c->image);
  ASSERT_TRUE(lines) << lines.error().text();
  // The scaled pass finds 5 of its 20 keys: "9" lies a row away from any
  // of them, "C" leaves a speck smaller than 16 map pixels; "7" and "+" lie
  // beyond any region around them, on a screen that sparse.
  for (const char* key : {"9", "C", "7", "+"})
    EXPECT_NE(std::find_if(lines->begin(), lines->end(), [&](const TextLine& l) { return l.text == key; }),
              lines->end())
        << key;
}

}  // namespace
}  // namespace norlet::recognition
