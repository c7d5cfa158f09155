/*
 * Checks how text is read from a screenshot: an engine kept per thread is tried first, and the
 * system's service is asked when that engine cannot be loaded or finds nothing. Fake engines and a
 * simulated service, joined in RecognitionDeps, make each path predictable and count what was
 * called. The last test uses the real Tesseract on text drawn with Cairo and Pango, so it depends
 * on the installed fonts and language data.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <thread>

#include "platform/linux/tesseract_ocr.h"
#include "platform/sim/system_ocr.h"
#include "recognition/rec/charset.h"
#include "screenshot_text_actions/recognition_run.h"

namespace norlet::screenshot_text_actions {
namespace {

// The fake engines never look at the pixels, so a white image of the right size will do.
CapturedImage blank(std::uint32_t w, std::uint32_t h) {
  return {std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255), w, h};
}

// One line of dark text on white, drawn with the system's fonts.
CapturedImage rendered(const char* text) {
  const int w = 640, h = 80;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans, WenQuanYi Zen Hei 28px");
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text, -1);
  cairo_move_to(cr, 16, 18);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  // Pending drawing must be finished before the pixels are read directly from memory.
  cairo_surface_flush(surface);
  CapturedImage out{std::vector<std::uint8_t>(std::size_t{w} * h * 4), w, h};
  const auto* data = cairo_image_surface_get_data(surface);
  // Cairo may pad its rows, so source rows are stepped by the stride, while the output is packed
  // at w * 4.
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = data + y * stride + x * 4;  // B G R x
      std::uint8_t* q = &out.rgba[(std::size_t(y) * w + x) * 4];
      // Swaps blue and red into RGBA order. Alpha is set by hand because the fourth byte of this
      // Cairo format is unused.
      q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = 255;
    }
  // The pixel memory belongs to the surface, so it is released after the copy.
  cairo_surface_destroy(surface);
  return out;
}

class FakeEngine : public TextEngine {
 public:
  explicit FakeEngine(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  std::expected<std::vector<std::string>, std::string> read(const CapturedImage&) override { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// The lines are captured by value: the factory outlives this call and may run once for each
// thread.
EngineFactory fake_factory(std::vector<std::string> lines) {
  return [lines]() -> std::expected<std::unique_ptr<TextEngine>, std::string> {
    return std::make_unique<FakeEngine>(lines);
  };
}

TEST(RecognitionRun, EngineIsLoadedOncePerThreadAndItsLinesAreTrimmedAndJoined) {
  // Lines that are blank after trimming are dropped, so four lines give two, with no empty line
  // between them.
  EngineCache cache(fake_factory({"  word  ", "   ", "", "second line\t"}));
  platform::sim::SystemOcr system;
  RecognitionDeps deps{cache, system, "eng"};
  EXPECT_EQ(recognize_screenshot_text(blank(4, 4), deps), "word\nsecond line");
  EXPECT_EQ(recognize_screenshot_text(blank(4, 4), deps), "word\nsecond line");
  EXPECT_EQ(cache.created(), 1);
  // The thread is joined at once, so the count is read after its engine was made.
  std::thread([&] { EXPECT_TRUE(recognize_screenshot_text(blank(4, 4), deps)); }).join();
  EXPECT_EQ(cache.created(), 2);  // a new pool thread loads its own
  // The engine found text, so the system's service was never asked.
  EXPECT_TRUE(system.requests().empty());
}

TEST(RecognitionRun, FallsBackOnAKeptLoadFailureAndOnNoText) {
  // A character list without characters: kept as this thread's failure.
  auto charset = recognition::parse_charset("");
  ASSERT_FALSE(charset);
  EngineCache broken([error = charset.error().text()]() -> std::expected<std::unique_ptr<TextEngine>, std::string> {
    return std::unexpected(error);
  });
  platform::sim::SystemOcr system;
  // Answers are used up in order: the first call gets the text, the second the error.
  system.push_answer(std::string("from the system\n"));
  system.push_answer(std::unexpected(std::string("no language data")));
  RecognitionDeps deps{broken, system, "chi_sim+eng"};
  testing::internal::CaptureStderr();
  // The service's text is returned with its final line break; trimming applies to the engine's
  // lines.
  EXPECT_EQ(recognize_screenshot_text(blank(4, 4), deps), "from the system\n");  // unchanged
  auto second = recognize_screenshot_text(blank(4, 4), deps);
  const std::string err = testing::internal::GetCapturedStderr();
  // Two calls but one attempt to load: the failure is remembered for the thread and not tried
  // again.
  EXPECT_EQ(broken.created(), 1);
  ASSERT_FALSE(second);
  // When both ways fail, the caller gets the service's error; the engine's goes to the log.
  EXPECT_EQ(second.error(), "no language data");
  const std::string line = "[screenshot-ocr] PP-OCRv6 tiny unavailable, using Windows OCR: initialize PP-OCRv6 tiny: " +
                           charset.error().text() + "\n";
  // The kept failure is logged for each call, not just when it first happened.
  EXPECT_EQ(err, line + line);
  EXPECT_EQ(system.requests().at(0).languages, "chi_sim+eng");

  // No text from the engine: the reason says so and the system's empty answer is the result.
  EngineCache empty(fake_factory({" ", ""}));
  // The argument is the longest side this service accepts. No answer is queued, so it returns an
  // empty text.
  platform::sim::SystemOcr quiet(4096);
  testing::internal::CaptureStderr();
  EXPECT_EQ(recognize_screenshot_text(blank(10000, 200), {empty, quiet, "eng"}), "");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("using Windows OCR: no text recognized\n"), std::string::npos);
  // Scaled so that the longer side is the service's largest.
  ASSERT_EQ(quiet.requests().size(), 1u);
  EXPECT_EQ(quiet.requests()[0].width, 4096u);
  // 200 * 4096 / 10000 is 81.92, rounded to 82.
  EXPECT_EQ(quiet.requests()[0].height, 82u);
}

TEST(RecognitionRun, LanguagesFollowTheLocale) {
  EXPECT_EQ(system_ocr_languages("zh_CN.UTF-8"), "chi_sim+eng");
  EXPECT_EQ(system_ocr_languages("en_US.UTF-8"), "eng");
  // An empty locale falls back to English.
  EXPECT_EQ(system_ocr_languages(""), "eng");
}

TEST(TesseractOcr, ReadsRenderedEnglishAndChineseLinesAndReportsMissingData) {
  platform::linux_desktop::TesseractOcr ocr;
  auto image = rendered("Invoice total 2026");
  platform::RgbaImage in{image.width, image.height, image.rgba};
  auto english = ocr.recognize(in, "eng");
  ASSERT_TRUE(english) << english.error();
  // Searched for, not compared, since the service may add line breaks around the text.
  EXPECT_NE(english->find("Invoice total 2026"), std::string::npos) << *english;

  auto han = rendered("今天下午开会");
  auto chinese = ocr.recognize({han.width, han.height, han.rgba}, "chi_sim+eng");
  ASSERT_TRUE(chinese) << chinese.error();
  std::string compact;
  // Tesseract may put spaces between Chinese characters, so spaces and line breaks are removed
  // before the search.
  for (char c : *chinese) if (c != ' ' && c != '\n') compact += c;
  EXPECT_NE(compact.find("今天下午开会"), std::string::npos) << *chinese;

  // A language without data must give an error that names it, not an empty text that would look
  // like a blank image.
  auto missing = ocr.recognize(in, "xx_none");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("xx_none"), std::string::npos);
}

}  // namespace
}  // namespace norlet::screenshot_text_actions
