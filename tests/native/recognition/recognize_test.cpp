#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "accuracy_set.h"
#include "recognition/embedded_models.h"
#include "recognition/pipeline.h"
#include "recognition/rec/masked_text.h"
#include "recognition/rec/recognize.h"
#include "recognition/rec/width_forms.h"

namespace norlet::recognition {
namespace {

// A table of ten entries: blank, 'a'..'g', a full-width comma, '<', and the trailing space.
CharTable small_table() {
  auto t = parse_charset("a\nb\nc\nd\ne\nf\ng\n\xEF\xBC\x8C\n<\n");
  EXPECT_TRUE(t);
  return *t;
}

// One row per step with the given class at the given probability.
std::vector<float> steps(std::size_t classes, std::initializer_list<std::pair<std::size_t, float>> best) {
  std::vector<float> v;
  for (auto [k, p] : best) {
    std::vector<float> row(classes, 0.0f);
    row[k] = p;
    v.insert(v.end(), row.begin(), row.end());
  }
  return v;
}

RecognizedText decode(const std::vector<float>& data, std::size_t classes, const CharTable& table) {
  auto r = ctc_greedy_decode(data, {data.size() / classes, classes}, table, OcrRecognizeConfig{});
  EXPECT_TRUE(r) << r.error().text();
  return *r;
}

TEST(Charset, EmbeddedListFillsTheModelsClasses) {
  auto table = parse_charset(embedded_charset_list());
  ASSERT_TRUE(table) << table.error().text();
  auto rec = create_engine(embedded_recognition_model());
  ASSERT_TRUE(rec);
  EXPECT_EQ(table->size(), rec->output_shape().back());
  EXPECT_EQ(table->front(), U' ');
  EXPECT_EQ(table->back(), U' ');
  EXPECT_EQ((*table)[1], U'\'');
}

TEST(Charset, Errors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "Charset parsing error: Charset too small"},
      {"\n\r\n", "Charset parsing error: Charset too small"},
      {"a\n\xFF\n", "Charset parsing error: UTF-8 decode error: invalid UTF-8 sequence at byte 2"},
      {"\xC0\xAF", "Charset parsing error: UTF-8 decode error: invalid UTF-8 sequence at byte 0"},  // overlong '/'
      {"\xED\xA0\x80", "Charset parsing error: UTF-8 decode error: invalid UTF-8 sequence at byte 0"},  // surrogate
      {"ab\xE4\xB8", "Charset parsing error: UTF-8 decode error: invalid UTF-8 sequence at byte 2"},  // cut short
  };
  for (const auto& [list, text] : cases) {
    auto t = parse_charset(list);
    ASSERT_FALSE(t) << text;
    EXPECT_EQ(t.error().text(), text);
  }
  auto crlf = parse_charset("a\r\nb\r\n");
  ASSERT_TRUE(crlf);
  EXPECT_EQ(*crlf, (CharTable{U' ', U'a', U'b', U' '}));
}

TEST(CtcDecode, RepeatsMergeAndBlanksSeparate) {
  CharTable t = small_table();
  auto r = decode(steps(10, {{0, 0.9f}, {5, 0.9f}, {5, 0.8f}, {0, 0.9f}, {5, 0.7f}, {7, 0.6f}, {7, 0.9f}}), 10, t);
  EXPECT_EQ(r.text, "eeg");
  ASSERT_EQ(r.chars.size(), 3u);
  EXPECT_FLOAT_EQ(r.chars[1].second, 0.7f);
  EXPECT_FLOAT_EQ(r.score, (0.9f + 0.7f + 0.6f) / 3);
}

TEST(CtcDecode, SuppressedCharacterStillCountsAsPrevious) {
  CharTable t = small_table();
  auto r = decode(steps(10, {{1, 0.25f}, {1, 0.9f}}), 10, t);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.score, 0.0f);
}

TEST(CtcDecode, PunctuationHasItsOwnThreshold) {
  CharTable t = small_table();
  EXPECT_EQ(decode(steps(10, {{8, 0.15f}}), 10, t).text, "\xEF\xBC\x8C");  // full-width comma
  EXPECT_EQ(decode(steps(10, {{1, 0.15f}}), 10, t).text, "");              // 'a'
  EXPECT_EQ(decode(steps(10, {{9, 0.15f}}), 10, t).text, "");              // '<'
}

TEST(CtcDecode, LastClassIsASpaceAndClassesPastTheTableAreSkipped) {
  CharTable t = small_table();
  EXPECT_EQ(decode(steps(11, {{1, 0.9f}, {10, 0.9f}, {2, 0.9f}}), 11, t).text, "a b");
  // Class 11 lies past the table; it is skipped but still breaks the repeat of 'a'.
  EXPECT_EQ(decode(steps(12, {{1, 0.9f}, {11, 0.9f}, {1, 0.9f}}), 12, t).text, "aa");
}

TEST(CtcDecode, AWideBlankRunBetweenChineseAndLatinReadsAsASpace) {
  // Classes: blank, 'a', '1', an ideograph, the trailing space.
  auto t = parse_charset("a\n1\n\xE4\xB8\xAD\n");
  ASSERT_TRUE(t);
  OcrRecognizeConfig config;
  config.script_space_steps = 4;
  const std::size_t z = 0, a = 1, one = 2, zh = 3, sp = 4;
  const char32_t zh_char = U'\u4E2D';
  const struct {
    std::vector<std::size_t> classes;
    std::uint32_t gap;
    const char* text;
  } cases[] = {
      {{zh, z, z, z, z, a}, 4, "\xE4\xB8\xAD a"},
      {{zh, z, z, z, a}, 4, "\xE4\xB8\xAD" "a"},
      // A digit needs one blank step more.
      {{one, z, z, z, z, zh}, 4, "1\xE4\xB8\xAD"},
      {{one, z, z, z, z, z, zh}, 4, "1 \xE4\xB8\xAD"},
      {{zh, z, z, z, z, z, one}, 4, "\xE4\xB8\xAD 1"},
      // The gap is counted from the last step of a character's run.
      {{zh, zh, z, z, z, a}, 4, "\xE4\xB8\xAD" "a"},
      {{a, z, z, z, z, one}, 4, "a1"},
      {{zh, z, z, z, z, zh}, 4, "\xE4\xB8\xAD\xE4\xB8\xAD"},
      {{zh, sp, z, z, z, a}, 4, "\xE4\xB8\xAD a"},
      {{zh, z, z, z, z, a}, 0, "\xE4\xB8\xAD" "a"},
  };
  for (const auto& c : cases) {
    std::vector<float> data;
    for (std::size_t k : c.classes) {
      std::vector<float> row(5, 0.0f);
      row[k] = k == z ? 0.9f : 0.8f;
      data.insert(data.end(), row.begin(), row.end());
    }
    config.script_space_steps = c.gap;
    auto r = ctc_greedy_decode(data, {c.classes.size(), 5}, *t, config);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, c.text) << c.classes.size() << " steps, gap " << c.gap;
    // The characters carry the space as the text does.
    std::string from_chars;
    for (const auto& [ch, p] : r->chars) from_chars += ch == U' ' ? " " : ch == zh_char ? "\xE4\xB8\xAD" : std::string(1, char(ch));
    EXPECT_EQ(from_chars, r->text);
  }
}

// A line slot as the recogniser sees it: white (1) with dark (-1) blocks of
// ink over rows [top, bottom) at the given column ranges.
std::vector<float> line_pixels(std::size_t columns, std::size_t top, std::size_t bottom,
                               std::initializer_list<std::pair<std::size_t, std::size_t>> ink) {
  const std::size_t h = 48;
  std::vector<float> v(3 * h * columns, 1.0f);
  for (std::size_t c = 0; c < 3; ++c)
    for (auto [from, to] : ink)
      for (std::size_t y = top; y < bottom; ++y)
        for (std::size_t x = from; x < to; ++x) v[(c * h + y) * columns + x] = -1.0f;
  return v;
}

TEST(LineGaps, GapIsMeasuredWithinTheGlyphBandAgainstItsHeight) {
  // Glyphs on rows 12-35 (24 rows), blank columns 20-31 between them; a
  // neighbour line's ink at the top reaches over the gap and does not count.
  auto pixels = line_pixels(80, 12, 36, {{4, 20}, {32, 44}});
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t y = 0; y < 4; ++y)
      for (std::size_t x = 0; x < 80; ++x) pixels[(c * 48 + y) * 80 + x] = -1.0f;
  const LineGaps gaps(pixels.data(), 48, 80, 80, 0.25f);
  EXPECT_FLOAT_EQ(gaps.widest_gap(12, 44), 12.0f / 24.0f);
  EXPECT_FLOAT_EQ(gaps.widest_gap(24, 44), 8.0f / 24.0f);  // only the columns asked for
  EXPECT_FLOAT_EQ(gaps.widest_gap(4, 20), 0.0f);
  // Padding past the line's width is no gap; an empty line has none.
  const LineGaps narrow(pixels.data(), 48, 80, 40, 0.25f);
  EXPECT_FLOAT_EQ(narrow.widest_gap(32, 80), 0.0f);
  const std::vector<float> blank(3 * 48 * 16, 1.0f);
  EXPECT_FLOAT_EQ(LineGaps(blank.data(), 48, 16, 16, 0.25f).widest_gap(0, 16), 0.0f);
}

// Dots of 10x10 columns on rows 19-28, the gap after each given.
std::vector<float> dot_pixels(std::initializer_list<std::size_t> gaps, std::size_t width = 10) {
  std::vector<float> v(3 * 48 * 200, 1.0f);
  std::size_t x = 8;
  auto block = [&](std::size_t from, std::size_t to, std::size_t top, std::size_t bottom) {
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t y = top; y < bottom; ++y)
        for (std::size_t i = from; i < to; ++i) v[(c * 48 + y) * 200 + i] = -1.0f;
  };
  block(x, x + width, 19, 29);
  for (std::size_t g : gaps) {
    x += width + g;
    block(x, x + 10, 19, 29);
  }
  return v;
}

TEST(MaskingDots, RoundDotsOfOneSizeAtEvenStepsAreCounted) {
  const struct {
    const char* what;
    std::vector<float> pixels;
    std::size_t dots;
  } cases[] = {
      {"five even dots", dot_pixels({6, 6, 6, 6}), 5},
      {"steps a pixel apart", dot_pixels({6, 7, 6, 5}), 5},
      {"two dots", dot_pixels({6}), 0},
      {"a word gap between them", dot_pixels({6, 6, 30, 6}), 0},
      {"a wide first glyph", dot_pixels({6, 6, 6}, 24), 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(masking_dots(LineGaps(c.pixels.data(), 48, 200, 200, 0.25f)), c.dots) << c.what;
  // A field's border at both ends, taller than the dots, is not one of them.
  auto framed = dot_pixels({6, 6, 6});
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t y = 6; y < 42; ++y)
      for (std::size_t x : {2u, 3u, 80u, 81u}) framed[(c * 48 + y) * 200 + x] = -1.0f;
  EXPECT_EQ(masking_dots(LineGaps(framed.data(), 48, 200, 200, 0.25f)), 4u);
  // Dots in the padding past the line's width are not counted.
  const auto five = dot_pixels({6, 6, 6, 6});
  EXPECT_EQ(masking_dots(LineGaps(five.data(), 48, 200, 52, 0.25f)), 3u);
}

TEST(MaskingDots, OnlyAReadingOfSignsBecomesDots) {
  const auto pixels = dot_pixels({6, 6, 6, 6});
  const LineGaps gaps(pixels.data(), 48, 200, 200, 0.25f);
  auto reading = [](const std::u32string& s) {
    RecognizedText r;
    for (char32_t c : s) {
      append_utf8(r.text, c);
      r.chars.emplace_back(c, 0.4f);
    }
    r.score = 0.4f;
    return r;
  };
  const struct {
    std::u32string read;
    std::string text;
    float score;
  } cases[] = {
      {U".. .\uFF03", "\u2022\u2022\u2022\u2022\u2022", 0.9f},
      {U"", "\u2022\u2022\u2022\u2022\u2022", 0.9f},
      {U"+*\u00B7", "\u2022\u2022\u2022\u2022\u2022", 0.9f},
      {U"****", "****", 0.4f},   // stars the model reads as they are
      {U"a..", "a..", 0.4f},     // a letter: text, whatever its shapes
      {U"1.5", "1.5", 0.4f},
      {U"\u4E2D.", "\u4E2D.", 0.4f},
  };
  for (const auto& c : cases) {
    RecognizedText r = reading(c.read);
    read_masking_dots(r, gaps, 0.9f);
    EXPECT_EQ(r.text, c.text);
    EXPECT_FLOAT_EQ(r.score, c.score) << c.text;
    EXPECT_EQ(r.chars.size(), c.score == 0.9f ? 5u : c.read.size()) << c.text;
  }
  // A line of other shapes keeps its reading.
  const auto words = dot_pixels({6, 30, 6});
  RecognizedText r = reading(U"...");
  read_masking_dots(r, LineGaps(words.data(), 48, 200, 200, 0.25f), 0.9f);
  EXPECT_EQ(r.text, "...");
}

TEST(WidthForms, TheLatinTextAroundAFormDecidesItsWidth) {
  const struct {
    std::u32string read, shown;
  } cases[] = {
      {U"18:49\uFF1A12", U"18:49:12"},                         // between digits
      {U"\u7528\u6237 12\uFF1A25", U"\u7528\u6237 12:25"},
      {U"\u5BC6\u7801\uFF088 \u4F4D\uFF09", U"\u5BC6\u7801(8 \u4F4D)"},  // closes as it opened
      {U"[04:50:58\uFF3D\u8B66\u544A", U"[04:50:58]\u8B66\u544A"},
      {U"\uFF08", U"("},                                        // a key: no ideograph at all
      {U"\u3002 +", U". +"},
      {U"25\u00B0\u2103", U"25\u00B0C"},
      // The ideographs around it keep the form the model read.
      {U"\u6570\u91CF\uFF1A12\uFF0C\u5355\u4EF7", U"\u6570\u91CF\uFF1A12\uFF0C\u5355\u4EF7"},
      {U"\u6587\u6863\uFF0F\u62A5\u544A", U"\u6587\u6863\uFF0F\u62A5\u544A"},
      {U"\uFF08\u5168\u89D2\uFF09", U"\uFF08\u5168\u89D2\uFF09"},
      {U"\u5B8C\u6210\u3002", U"\u5B8C\u6210\u3002"},
      {U"36.6\u2103", U"36.6\u2103"},
  };
  for (const auto& c : cases) {
    RecognizedText r;
    for (char32_t ch : c.read) {
      append_utf8(r.text, ch);
      r.chars.emplace_back(ch, 0.8f);
    }
    narrow_latin_forms(r);
    std::string shown;
    for (char32_t ch : c.shown) append_utf8(shown, ch);
    EXPECT_EQ(r.text, shown);
    std::string from_chars;
    for (const auto& [ch, p] : r.chars) append_utf8(from_chars, ch);
    EXPECT_EQ(from_chars, shown);
  }
}

TEST(CtcDecode, TheGapBetweenGlyphsDecidesASpaceTheModelLeftOut) {
  // Classes: blank, 'a', '1', an ideograph, the trailing space. The left
  // character peaks at step 1 and the right at step 5 (8 columns a step);
  // the glyph band is 24 rows, the left glyph's ink ends at column 20.
  auto t = parse_charset("a\n1\n\xE4\xB8\xAD\n");
  ASSERT_TRUE(t);
  OcrRecognizeConfig config;
  config.script_space_steps = 4;
  config.space_gap = 0.25f;
  config.ideograph_space_gap = 0.35f;
  const std::size_t z = 0, a = 1, one = 2, zh = 3;
  const struct {
    std::size_t left, right, gap;
    const char* text;
  } cases[] = {
      {zh, one, 4, "\xE4\xB8\xAD" "1"},    // glyphs set close: 0.17 of their height
      {zh, one, 7, "\xE4\xB8\xAD 1"},      // a space's width: 0.29
      {one, zh, 7, "1 \xE4\xB8\xAD"},
      {zh, a, 7, "\xE4\xB8\xAD a"},
      {a, one, 12, "a1"},                     // Latin beside Latin is the model's to space
      {zh, zh, 7, "\xE4\xB8\xAD\xE4\xB8\xAD"},  // two ideographs need a wider gap
      {zh, zh, 10, "\xE4\xB8\xAD \xE4\xB8\xAD"},
  };
  for (const auto& c : cases) {
    const auto pixels = line_pixels(80, 12, 36, {{4, 20}, {20 + c.gap, 60}});
    const LineGaps gaps(pixels.data(), 48, 80, 80, 0.25f);
    std::vector<float> data;
    for (std::size_t k : {z, c.left, z, z, z, c.right, z, z, z, z}) {
      std::vector<float> row(5, 0.0f);
      row[k] = 0.9f;
      data.insert(data.end(), row.begin(), row.end());
    }
    auto r = ctc_greedy_decode(data, {10, 5}, *t, config, &gaps);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, c.text) << "gap " << c.gap;
    EXPECT_EQ(r->chars.size(), std::string(c.text).find(' ') == std::string::npos ? 2u : 3u);
  }
}

TEST(CtcDecode, NoSpaceIsReadBesideAnUnderscore) {
  // An underscore's ink lies below the glyphs' band, so the columns over it
  // look blank: "报告_5" is not "报告 _5".
  auto t = parse_charset("_\n\xE4\xB8\xAD\n");
  ASSERT_TRUE(t);
  OcrRecognizeConfig config;
  config.space_gap = 0.25f;
  config.ideograph_space_gap = 0.35f;
  config.latin_space_gap = 0.6f;
  const auto pixels = line_pixels(80, 12, 36, {{4, 20}, {40, 60}});
  const LineGaps gaps(pixels.data(), 48, 80, 80, 0.25f);
  for (std::size_t right : {1u, 2u}) {
    std::vector<float> data;
    for (std::size_t k : {0u, 2u, 0u, 0u, 0u, static_cast<unsigned>(right), 0u, 0u, 0u, 0u}) {
      std::vector<float> row(4, 0.0f);
      row[k] = 0.9f;
      data.insert(data.end(), row.begin(), row.end());
    }
    auto r = ctc_greedy_decode(data, {10, 4}, *t, config, &gaps);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, right == 1 ? "\xE4\xB8\xAD_" : "\xE4\xB8\xAD \xE4\xB8\xAD");
  }
}

TEST(CtcDecode, FirstOfEqualMaximaWinsAndNanRowsAreBlank) {
  CharTable t = small_table();
  std::vector<float> row(10, 0.5f);
  EXPECT_EQ(decode(row, 10, t).text, "");
  std::vector<float> nan(10, std::nanf(""));
  EXPECT_EQ(decode(nan, 10, t).text, "");
  // Rows as wide as the real model's are searched four lanes at a time: the
  // first of two equal maxima still wins, NaN in any lane never does, and the
  // odd classes past the last full group of lanes are searched too.
  std::vector<float> wide(37, 0.1f);
  wide[3] = wide[20] = 0.8f;
  wide[7] = wide[33] = std::nanf("");
  EXPECT_EQ(decode(wide, 37, t).text, "c");
  wide[36] = 0.9f;  // past the table: a blank-like skip
  wide[2] = 0.9f;
  EXPECT_EQ(decode(wide, 37, t).text, "b");
}

TEST(CtcDecode, ShapeErrors) {
  CharTable t = small_table();
  std::vector<float> data(10, 0.0f);
  auto r = ctc_greedy_decode(data, {10}, t, OcrRecognizeConfig{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Postprocessing error: Invalid output shape: [10]");
  r = ctc_greedy_decode({}, {3, 0}, t, OcrRecognizeConfig{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Postprocessing error: Invalid output shape with zero classes");
  r = ctc_greedy_decode({}, {0, 10}, t, OcrRecognizeConfig{});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "");
  // A rank-3 item is read as its first slice.
  auto three = steps(10, {{3, 0.9f}});
  r = ctc_greedy_decode(three, {1, 1, 10}, t, OcrRecognizeConfig{});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "c");
}

TEST(Punctuation, Set) {
  for (char32_t c : {U'!', U'"', U'\'', U'/', U':', U';', U'=', U'?', U'@', U'[', U'\\', U']', U'_', U'{', U'|',
                     U'}', U'~', U'\uFF01', U'\uFF0C', U'\uFF5E', U'\u3001', U'\u3002', U'\u3011', U'\u00B7',
                     U'\u2014', U'\u2026'})
    EXPECT_TRUE(is_punctuation(c)) << static_cast<std::uint32_t>(c);
  for (char32_t c : {U'<', U'>', U'^', U'`', U'a', U'Z', U'0', U' ', U'\u4E2D', U'\u3003'})
    EXPECT_FALSE(is_punctuation(c)) << static_cast<std::uint32_t>(c);
}

TEST(RecognizeLines, BatchesInOrderAndRejectsAZeroLineHeight) {
  auto engine = create_engine(embedded_recognition_model());
  ASSERT_TRUE(engine);
  auto table = parse_charset(embedded_charset_list());
  Image white{64, 32, PixelFormat::Rgb8, std::vector<std::uint8_t>(64 * 32 * 3, 255)};
  std::vector<TextBox> boxes(11);
  for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i].rect = Rect{static_cast<std::int32_t>(i), 0, 40, 30};
  OcrRecognizeConfig config;
  config.batch_size = 8;
  auto r = recognize_lines(white, boxes, *engine, *table, config);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->size(), 11u);

  config.target_height = 0;
  r = recognize_lines(white, boxes, *engine, *table, config);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Invalid parameter: Recognition target height must be greater than 0");
  EXPECT_TRUE(recognize_lines(white, {}, *engine, *table, config)->empty());
}

TEST(PlanLineBatches, GroupsSimilarWidthsAndUsesEveryLineOnce) {
  struct Case {
    std::vector<std::uint32_t> widths;
    std::size_t batch;
    std::vector<std::vector<std::size_t>> batches;
  };
  const Case cases[] = {
      {{300, 60, 176, 62, 298}, 2, {{1, 3}, {2, 4}, {0}}},
      {{50, 50, 50}, 8, {{0, 1, 2}}},  // equal widths keep their order
      {{90, 10}, 0, {{1}, {0}}},       // 0 counts as 1
      {{}, 8, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(plan_line_batches(c.widths, c.batch), c.batches) << c.batch;
}

using testing::trimmed;

// The padded boxes of the rendered five-line document.
std::vector<TextBox> document_boxes(const OcrEngineHolder& holder, const Image& page) {
  auto boxes = detect_text(TextDetector{holder.det_engine, holder.det_config}, page);
  if (!boxes) return {};
  // Each line as the pipeline reads it.
  for (TextBox& b : *boxes)
    b = read_region(b, holder.rec_config.read_margin, holder.rec_config.read_end_margin, page.width, page.height);
  return *boxes;
}

// Lines of a real page, handed over in a shuffled order: batches of similar
// widths read them as single runs do, and each result stays with its box.
// A line shorter than its batch sees background past its end, so a space may
// come or go at either end; the readers of the text trim those.
TEST(RecognizeLines, GroupedBatchesKeepBoxOrder) {
  auto holder = build_embedded_engine_holder();
  ASSERT_TRUE(holder) << holder.error().text();
  Image page = testing::load_png_rgba(std::string(NORLET_OCR_ACCURACY_DIR) + "/document.png");
  const auto boxes = document_boxes(*holder, page);
  ASSERT_EQ(boxes.size(), 5u);
  std::vector<TextBox> shuffled = {boxes[3], boxes[0], boxes[4], boxes[1], boxes[2]};

  OcrRecognizeConfig single = holder->rec_config, grouped = holder->rec_config;
  single.batch_size = 1;
  grouped.batch_size = 8;
  auto one = recognize_lines(page, shuffled, holder->rec_engine, holder->charset, single);
  auto eight = recognize_lines(page, shuffled, holder->rec_engine, holder->charset, grouped);
  ASSERT_TRUE(one && eight);
  ASSERT_EQ(one->size(), 5u);
  ASSERT_EQ(eight->size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(trimmed((*eight)[i].text), trimmed((*one)[i].text)) << i;
  EXPECT_NE((*one)[1].text.find("Meeting notes for the quarterly review"), std::string::npos);
}

// Only a lone line that no word gap cuts goes to the whole-line engine, and
// it reads there as on the side-by-side engine. The line classifier stands
// in as a whole-line engine that cannot read: its output fails the run.
TEST(RecognizeLines, OnlyALoneUncutLineRunsOnTheWholeLineEngine) {
  auto holder = build_embedded_engine_holder();
  ASSERT_TRUE(holder) << holder.error().text();
  ASSERT_TRUE(holder->lone_line_engine && holder->orientation);
  auto lone_boxes = [&](const Image& image) {
    auto boxes = detect_text(TextDetector{holder->det_engine, holder->det_config}, image);
    EXPECT_TRUE(boxes && boxes->size() == 1u);
    if (!boxes) return std::vector<TextBox>{};
    // Each line as the pipeline reads it.
    for (TextBox& b : *boxes)
      b = read_region(b, holder->rec_config.read_margin, holder->rec_config.read_end_margin, image.width,
                      image.height);
    return *boxes;
  };
  const InferenceEngine& unreadable = holder->orientation->engine;
  const auto& cfg = holder->rec_config;

  Image zh = testing::load_png_rgba(std::string(NORLET_OCR_ACCURACY_DIR) + "/zh_line.png");
  const auto zh_box = lone_boxes(zh);
  auto single = recognize_lines(zh, zh_box, holder->rec_engine, holder->charset, cfg);
  auto shared = recognize_lines(zh, zh_box, holder->rec_engine, holder->charset, cfg, &*holder->lone_line_engine);
  ASSERT_TRUE(single && shared);
  ASSERT_EQ(shared->size(), 1u);
  EXPECT_EQ((*shared)[0].text, "今天下午三点在会议室讨论项目进度");
  EXPECT_EQ((*shared)[0].text, (*single)[0].text);
  EXPECT_NEAR((*shared)[0].score, (*single)[0].score, 1e-4f);
  EXPECT_FALSE(recognize_lines(zh, zh_box, holder->rec_engine, holder->charset, cfg, &unreadable));

  // A line cut at its word gaps, and two lines, stay on the side-by-side engine.
  Image en = testing::load_png_rgba(std::string(NORLET_OCR_ACCURACY_DIR) + "/en_line.png");
  EXPECT_TRUE(recognize_lines(en, lone_boxes(en), holder->rec_engine, holder->charset, cfg, &unreadable));
  const std::vector<TextBox> two = {zh_box[0], zh_box[0]};
  EXPECT_TRUE(recognize_lines(zh, two, holder->rec_engine, holder->charset, cfg, &unreadable));
}

// Fewer lines than threads: the long lines are cut at word gaps, their parts
// run side by side and the joined readings are those of the whole lines, in
// box order.
TEST(RecognizeLines, LinesCutAtWordGapsReadAsWholeLines) {
  auto holder = build_embedded_engine_holder();
  ASSERT_TRUE(holder) << holder.error().text();
  ASSERT_GT(holder->rec_config.split.min_width, 0u);
  Image page = testing::load_png_rgba(std::string(NORLET_OCR_ACCURACY_DIR) + "/document.png");
  const auto boxes = document_boxes(*holder, page);
  ASSERT_GE(boxes.size(), 3u);
  const std::vector<TextBox> two = {boxes[2], boxes[0]};

  OcrRecognizeConfig whole = holder->rec_config;
  whole.split.min_width = 0;
  auto cut = recognize_lines(page, two, holder->rec_engine, holder->charset, holder->rec_config);
  auto uncut = recognize_lines(page, two, holder->rec_engine, holder->charset, whole);
  ASSERT_TRUE(cut && uncut);
  ASSERT_EQ(cut->size(), 2u);
  ASSERT_EQ(uncut->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(trimmed((*cut)[i].text), trimmed((*uncut)[i].text)) << i;
    const std::string& text = (*cut)[i].text;
    const auto scalars = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    EXPECT_EQ((*cut)[i].chars.size(), static_cast<std::size_t>(scalars)) << i;
  }
}

}  // namespace
}  // namespace norlet::recognition
