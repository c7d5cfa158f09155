/*
 * A small image is encoded to PNG and decoded again through libpng to compare the pixels, and a
 * table of settings texts is read to pin which of them yield a directory and which yield nothing.
 */
#include <gtest/gtest.h>
#include <png.h>

#include "native_screenshot/screenshot_png.h"
#include "native_screenshot/screenshot_settings.h"

namespace norlet::native_screenshot {
namespace {

TEST(EncodePng, RoundTripsEightBitRgba) {
  CapturedImage image{{}, 3, 2};
  for (int i = 0; i < 6; ++i) {
    // Each channel follows its own pattern, so swapped channels would show: pixel 2 is 80, 253, 2,
    // 255.
    image.rgba.insert(image.rgba.end(), {std::uint8_t(i * 40), std::uint8_t(255 - i), std::uint8_t(i), 255});
  }
  auto png = encode_png(image);
  ASSERT_TRUE(png) << png.error();
  png_image read{};
  read.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&read, png->data(), png->size()));
  EXPECT_EQ(read.width, 3u);
  EXPECT_EQ(read.height, 2u);
  EXPECT_EQ(read.format & PNG_FORMAT_FLAG_ALPHA, PNG_FORMAT_FLAG_ALPHA);
  // The buffer size below is computed from this format, so it must be set first.
  read.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(read));
  ASSERT_TRUE(png_image_finish_read(&read, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(back, image.rgba);

  // Three bytes cannot fill 2 by 2 pixels, which need 16.
  auto wrong = encode_png(CapturedImage{{1, 2, 3}, 2, 2});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().rfind("encode screenshot png: ", 0), 0u);
  EXPECT_EQ(base64({'a', 'b'}), "YWI=");
}

TEST(ScreenshotSettings, ReadingIsTolerant) {
  struct Case {
    std::string text;
    std::optional<std::string> dir;
  } cases[] = {
      {R"({"default_dir":"/tmp/shots"})", "/tmp/shots"},
      {R"({"other":1,"default_dir":"/x"})", "/x"},
      {R"({})", std::nullopt},
      {R"({"default_dir":null})", std::nullopt},
      {R"({"default_dir":5})", std::nullopt},
      {R"({"default_dir":"/a","default_dir":"/b"})", std::nullopt},
      {R"({"default_dir":)", std::nullopt},
      {"{\"default_dir\":\"\xff\"}", std::nullopt},
      {R"(["/tmp"])", std::nullopt},
  };
  // Duplicate keys, wrong types, cut-off text and invalid UTF-8 give no directory.
  for (const auto& c : cases) EXPECT_EQ(read_default_dir(c.text), c.dir) << c.text;
}

}  // namespace
}  // namespace norlet::native_screenshot
