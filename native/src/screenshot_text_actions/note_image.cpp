/*
 * Turns an RGBA capture into a base64 JPEG data URL whose JPEG stays within a byte limit.
 * prepare_note_image brings the longest side down to kNoteMaxSide, then loops: drop alpha with
 * to_rgb, try the encoder at falling qualities, and shrink the picture when no quality fits.
 * encode_jpeg is the default encoder and turns libjpeg's error jumps into an error value. The
 * calls share no state.
 */
#include "screenshot_text_actions/note_image.h"

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <csetjmp>

#include "native_screenshot/screenshot_png.h"
#include "screenshot_text_actions/resample.h"

namespace norlet::screenshot_text_actions {
namespace {

struct JpegError {
  // Must stay the first member: libjpeg hands back a pointer to it, which on_jpeg_error casts to
  // the whole JpegError.
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void on_jpeg_error(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  // libjpeg does not expect error_exit to return. The message is formatted before the jump because
  // encode_jpeg reads it after landing.
  std::longjmp(err->jump, 1);
}

}  // namespace


// Alpha is dropped, not blended, so a transparent pixel keeps its stored colour. The rgba buffer
// must hold width x height x 4 bytes.
RgbImage to_rgb(const CapturedImage& image) {
  RgbImage out{std::vector<std::uint8_t>(std::size_t{image.width} * image.height * 3), image.width, image.height};
  for (std::size_t i = 0, n = std::size_t{image.width} * image.height; i < n; ++i) {
    out.rgb[i * 3] = image.rgba[i * 4];
    out.rgb[i * 3 + 1] = image.rgba[i * 4 + 1];
    out.rgb[i * 3 + 2] = image.rgba[i * 4 + 2];
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const RgbImage& image, int quality) {
  if (!image.width || !image.height || image.rgb.size() != std::size_t{image.width} * image.height * 3) {
    return std::unexpected(std::string("image size does not match its pixels"));
  }
  if (image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION) {
    return std::unexpected(std::string("image is too large for JPEG"));
  }
  jpeg_compress_struct info{};
  JpegError err{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = on_jpeg_error;
  // libjpeg reports errors by a long jump back here; nothing with a destructor
  // lives between the setjmp and the calls.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return std::unexpected(std::string(err.message));
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = image.width;
  info.image_height = image.height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space and reset the tables, so this comes after the input
  // fields and before the quality.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = std::size_t{image.width} * 3;
  while (info.next_scanline < info.image_height) {
    // jpeg_write_scanlines advances next_scanline, which therefore serves as both loop counter and
    // row index.
    JSAMPROW row = const_cast<JSAMPROW>(image.rgb.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // Copied only after jpeg_finish_compress, which writes the last bytes and stores the final
  // buffer and size.
  std::vector<std::uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

std::expected<std::string, std::string> prepare_note_image(const CapturedImage& image, const JpegEncoder& encoder) {
  CapturedImage current;
  // Points at the caller's image until a resize is made, then at current, so a small capture is
  // not copied.
  const CapturedImage* source = &image;
  const std::uint32_t longest = std::max(image.width, image.height);
  if (longest > kNoteMaxSide) {
    const double factor = double(kNoteMaxSide) / longest;
    auto scaled = lanczos_resize(image, scaled_side(factor, image.width), scaled_side(factor, image.height));
    if (!scaled) return std::unexpected("encode screenshot note image: " + scaled.error());
    current = std::move(*scaled);
    source = &current;
  }
  for (;;) {
    const RgbImage rgb = to_rgb(*source);
    for (int quality : kNoteQualities) {
      auto jpeg = encoder(rgb, quality);
      if (!jpeg) return std::unexpected("encode screenshot note image: " + jpeg.error());
      // The limit counts JPEG bytes; base64 is a third longer, so 1,500,000 bytes become 2,000,000
      // characters.
      if (jpeg->size() <= kNoteByteLimit) return "data:image/jpeg;base64," + native_screenshot::base64(*jpeg);
    }
    const std::uint32_t side = std::max(source->width, source->height);
    if (side <= kNoteMinSide) return std::unexpected(std::string("compress screenshot note image below attachment limit"));
    // The longest side falls by a fifth per round but not below kNoteMinSide: 2048, 1638, 1310,
    // 1048, 838, 670, 640. If 640 is still too big at the lowest quality, the check above ends the
    // loop with an error.
    const auto target = std::max<std::uint32_t>(kNoteMinSide, static_cast<std::uint32_t>(std::lround(kNoteShrink * side)));
    const double factor = double(target) / side;
    auto scaled = lanczos_resize(*source, scaled_side(factor, source->width), scaled_side(factor, source->height));
    if (!scaled) return std::unexpected("encode screenshot note image: " + scaled.error());
    current = std::move(*scaled);
    source = &current;
  }
}

}  // namespace norlet::screenshot_text_actions
