/*
 * Checks how a captured RGBA image becomes a JPEG data URL within a size limit, and how recognised
 * text is tidied and cut into titles. The size rules are tested with an encoder passed in by the
 * test, which records every size and quality it is asked for and returns a fixed weight. The real
 * encoder and resampler are then run on flat colours, where the right result is known exactly. The
 * text tests are plain tables of input and expected output.
 */
#include <gtest/gtest.h>

#include "screenshot_text_actions/note_image.h"
#include "screenshot_text_actions/text_cleanup.h"

namespace norlet::screenshot_text_actions {
namespace {

// Makes an opaque image of one colour. The pixel count is widened to size_t before multiplying, so
// it cannot wrap at 32 bits.
CapturedImage solid(std::uint32_t w, std::uint32_t h, std::uint8_t r = 40, std::uint8_t g = 120, std::uint8_t b = 200) {
  CapturedImage img{{}, w, h};
  img.rgba.reserve(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) img.rgba.insert(img.rgba.end(), {r, g, b, 255});
  return img;
}

TEST(NoteImage, ScalesQualitiesAndShrinksByTheRules) {
  using Sizes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  // The limit of 1,500,000 bytes is inclusive. A width above 2048 is first brought down to it:
  // 1000 * 2048 / 3000 gives 683. Each further round takes 0.8 of the last size, rounded, but
  // stops at width 640: 670 would give 536, so 640 x 214 is the last try. An image already
  // narrower than 640 is never resized.
  struct Case {
    std::uint32_t w, h;
    std::size_t bytes;  // what every encoding weighs
    Sizes sizes;        // each tried at 85, 70 and 55 until one fits
    bool fits;
  } cases[] = {
      {2048, 1000, 1'500'000, {{2048, 1000}}, true},  // exactly the limit, at its own size
      {3000, 1000, 1'500'001,
       {{2048, 683}, {1638, 546}, {1310, 437}, {1048, 350}, {838, 280}, {670, 224}, {640, 214}}, false},
      {1000, 500, 1'500'001, {{1000, 500}, {800, 400}, {640, 320}}, false},
      {600, 400, 1'500'001, {{600, 400}}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> tried;
    auto encoder = [&](const RgbImage& img, int quality) -> std::expected<std::vector<std::uint8_t>, std::string> {
      // Three bytes per pixel: the alpha channel must be gone before encoding.
      EXPECT_EQ(img.rgb.size(), std::size_t{img.width} * img.height * 3);
      tried.push_back(std::to_string(img.width) + "x" + std::to_string(img.height) + "@" + std::to_string(quality));
      return std::vector<std::uint8_t>(c.bytes, 0);
    };
    auto url = prepare_note_image(solid(c.w, c.h), encoder);
    std::vector<std::string> want;
    for (auto [w, h] : c.sizes) {
      for (int q : {85, 70, 55}) {
        want.push_back(std::to_string(w) + "x" + std::to_string(h) + "@" + std::to_string(q));
        // Every encoding weighs the same here, so one that fits does so at the first quality, 85.
        if (c.fits) break;
      }
    }
    EXPECT_EQ(tried, want) << c.w << "x" << c.h;
    ASSERT_EQ(url.has_value(), c.fits);
    if (c.fits) {
      // The fake's bytes are all zero, and three zero bytes are "AAAA" in base64.
      EXPECT_EQ(url->rfind("data:image/jpeg;base64,AAAA", 0), 0u);
    } else {
      EXPECT_EQ(url.error(), "compress screenshot note image below attachment limit");
    }
  }
  // An encoder's own error ends the search and is passed on with a prefix, not taken for an image
  // that is too big.
  auto broken = prepare_note_image(solid(10, 10), [](const RgbImage&, int) {
    return std::expected<std::vector<std::uint8_t>, std::string>(std::unexpected(std::string("disk full")));
  });
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "encode screenshot note image: disk full");
}

TEST(NoteImage, RealEncoderAndResamplerKeepTheImage) {
  auto url = prepare_note_image(solid(64, 32));
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->rfind("data:image/jpeg;base64,/9j/", 0), 0u);  // FF D8 FF
  // A flat colour stays flat through the Lanczos lobes, edges included.
  auto small = lanczos_resize(solid(300, 100, 10, 200, 90), 97, 31);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 97u);
  // Compared byte for byte, so resampling weights that do not add up to one would show as a
  // changed colour.
  EXPECT_EQ(small->rgba, solid(97, 31, 10, 200, 90).rgba);
  // 2^20 x 2^20 pixels of four bytes are 2^42 bytes; the resize must report failure instead of
  // trying to fill them.
  EXPECT_FALSE(lanczos_resize(solid(2, 2), 1u << 20, 1u << 20));
}

TEST(TextCleanup, NormalisesLineBreaksAndWhiteSpace) {
  // Line ends become \n, and white space at the end of a line goes, the wide space U+3000
  // included. Indentation and blank lines between text stay; blank lines at the end do not.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\r\nb\rc  \n\n", "a\nb\nc"},
      {"  lead\t\n  x\u3000\u3000\nend", "lead\n  x\nend"},
      {" \r\n\u3000\n\t", ""},
      {"one\n\n\ntwo", "one\n\n\ntwo"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_recognized_text(c.in), c.out) << c.in;
}

TEST(TextCleanup, TitlesComeFromTheFirstVisibleLineCutByAction) {
  const std::string long_line = std::string(199, 'x') + " " + std::string(100, 'y');  // 300 characters
  EXPECT_EQ(derive_workflow_title("\u3000\n" + long_line, title_limit(ScreenshotTextAction::AddNote)),
            std::string(199, 'x'));  // the cut's trailing space goes
  // 255 characters here are the 199 x, the space and 55 y, so the space is now inside and is kept.
  EXPECT_EQ(derive_workflow_title(long_line, title_limit(ScreenshotTextAction::CreateTodo)), long_line.substr(0, 255));
  EXPECT_EQ(derive_workflow_title("  \n 买牛奶  \nrest", 255), "买牛奶");
  std::string han;
  for (int i = 0; i < 210; ++i) han += "字";
  // Each of these characters takes three bytes in UTF-8, so 200 of the 210 make 600 bytes.
  EXPECT_EQ(derive_workflow_title(han, 200).size(), 200u * 3);  // characters, not bytes
  EXPECT_EQ(derive_workflow_title("exact", 5), "exact");
}

}  // namespace
}  // namespace norlet::screenshot_text_actions
