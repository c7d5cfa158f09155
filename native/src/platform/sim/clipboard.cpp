/*
 * Holds a text or an image behind one mutex; a successful set clears the other kind, and the
 * getters return copies without emptying the buffer.
 */
#include "platform/sim/clipboard.h"

namespace norlet::platform {

std::expected<void, std::string> sim::Clipboard::set_text(const std::string& text) {
  std::lock_guard lock(mutex_);
  text_ = text;
  image_.reset();
  return {};
}
std::optional<std::string> sim::Clipboard::text() {
  std::lock_guard lock(mutex_);
  return text_;
}
std::expected<void, std::string> sim::Clipboard::set_image(const RgbaImage& image) {
  // A 2 by 3 image needs 24 bytes; a rejected one leaves the buffer as it was.
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4 || !image.width) {
    return std::unexpected(std::string("image size does not match its pixels"));
  }
  std::lock_guard lock(mutex_);
  image_ = image;
  text_.reset();
  return {};
}
std::optional<RgbaImage> sim::Clipboard::image() {
  std::lock_guard lock(mutex_);
  return image_;
}

}  // namespace norlet::platform
