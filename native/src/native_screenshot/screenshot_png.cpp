/*
 * Encodes RGBA pixels as a PNG in memory and turns bytes into base64 text. libpng hands its output
 * and its errors to one Sink through callbacks, so the finished bytes and the failure message are
 * found in the same object. A libpng error leaves the encoder by a long jump, which shapes the
 * order of the code in encode_png.
 */
#include "native_screenshot/screenshot_png.h"

#include <openssl/evp.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>

namespace norlet::native_screenshot {
namespace {

struct Sink {
  std::vector<std::uint8_t> bytes;
  std::string error;
};

void on_write(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  sink->bytes.insert(sink->bytes.end(), data, data + length);
}
// The bytes are already in memory, so there is nothing to flush.
void on_flush(png_structp) {}
// libpng requires that this handler not return. The message is stored before the jump, and the
// code after setjmp reads it from the sink.
void on_error(png_structp png, png_const_charp message) {
  static_cast<Sink*>(png_get_error_ptr(png))->error = message ? message : "unknown error";
  png_longjmp(png, 1);
}
// Replaces libpng's default handler, which would print warnings to stderr.
void on_warning(png_structp, png_const_charp) {}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const CapturedImage& image) {
  const std::string prefix = "encode screenshot png: ";
  // Rows are read by width and height alone, so this check keeps them inside the pixel buffer.
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return std::unexpected(prefix + "image size does not match its pixels");
  }
  Sink sink;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  if (!png) return std::unexpected(prefix + "out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return std::unexpected(prefix + "out of memory");
  }
  // libpng reports its errors by a long jump back here; nothing with a
  // destructor is created between the setjmp and the writes.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::unexpected(prefix + sink.error);
  }
  png_set_write_fn(png, &sink, on_write, on_flush);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(image.rgba.data() + y * stride));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::move(sink.bytes);
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  // Four characters for each started group of three bytes, plus one for the terminator
  // EVP_EncodeBlock appends. Four bytes reserve 9 and yield 8, and the resize then drops the
  // terminator.
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace norlet::native_screenshot
