#include "platform/sim/clipboard.h"

#include <cstring>

namespace norlet::platform {
namespace {
std::uint32_t read_u32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
}  // namespace

std::optional<RgbaImage> image_from_dib(const std::vector<std::uint8_t>& block) {
  if (block.size() < 40 || read_u32(block.data()) != 40) return std::nullopt;
  const std::uint32_t w = read_u32(block.data() + 4);
  const auto h = static_cast<std::int32_t>(read_u32(block.data() + 8));
  if (w == 0 || h <= 0 || block[14] != 32) return std::nullopt;
  const std::uint64_t bytes = std::uint64_t{w} * std::uint64_t(h) * 4;
  if (bytes != block.size() - 40) return std::nullopt;
  RgbaImage out{w, static_cast<std::uint32_t>(h), std::vector<std::uint8_t>(bytes)};
  const std::size_t stride = std::size_t{w} * 4;
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const std::uint8_t* src = block.data() + 40 + (out.height - 1 - y) * stride;
    std::uint8_t* dst = out.pixels.data() + y * stride;
    for (std::uint32_t x = 0; x < w; ++x) {
      dst[x * 4] = src[x * 4 + 2];
      dst[x * 4 + 1] = src[x * 4 + 1];
      dst[x * 4 + 2] = src[x * 4];
      dst[x * 4 + 3] = 255;
    }
  }
  return out;
}

std::expected<void, ClipboardFault> Clipboard::put_dib(const std::vector<std::uint8_t>& block) {
  auto image = image_from_dib(block);
  if (!image || !set_image(*image)) return std::unexpected(ClipboardFault::Failed);
  return {};
}

std::expected<void, ClipboardFault> Clipboard::put_text(const std::string& text) {
  if (!set_text(text)) return std::unexpected(ClipboardFault::Failed);
  return {};
}

std::expected<void, std::string> sim::Clipboard::set_text(const std::string& text) {
  std::lock_guard lock(mutex_);
  text_ = text;
  image_.reset();
  dib_.reset();
  return {};
}
std::optional<std::string> sim::Clipboard::text() {
  std::lock_guard lock(mutex_);
  return text_;
}
std::expected<void, std::string> sim::Clipboard::set_image(const RgbaImage& image) {
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4 || !image.width) {
    return std::unexpected(std::string("image size does not match its pixels"));
  }
  std::lock_guard lock(mutex_);
  image_ = image;
  text_.reset();
  dib_.reset();
  return {};
}
std::optional<RgbaImage> sim::Clipboard::image() {
  std::lock_guard lock(mutex_);
  return image_;
}

std::expected<void, ClipboardFault> sim::Clipboard::attempt() {
  ++attempts_;
  if (held_ > 0) {
    --held_;
    return std::unexpected(ClipboardFault::Busy);
  }
  if (fail_next_) {
    // Emptied, then the data was refused.
    fail_next_ = false;
    text_.reset();
    image_.reset();
    dib_.reset();
    return std::unexpected(ClipboardFault::Failed);
  }
  return {};
}

std::expected<void, ClipboardFault> sim::Clipboard::put_dib(const std::vector<std::uint8_t>& block) {
  auto image = image_from_dib(block);
  std::lock_guard lock(mutex_);
  if (auto a = attempt(); !a) return a;
  if (!image) return std::unexpected(ClipboardFault::Failed);
  dib_ = block;
  image_ = std::move(image);
  text_.reset();
  return {};
}

std::expected<void, ClipboardFault> sim::Clipboard::put_text(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (auto a = attempt(); !a) return a;
  text_ = text;
  image_.reset();
  dib_.reset();
  return {};
}

void sim::Clipboard::hold_open(int attempts) {
  std::lock_guard lock(mutex_);
  held_ = attempts;
}
void sim::Clipboard::fail_next_put() {
  std::lock_guard lock(mutex_);
  fail_next_ = true;
}
std::optional<std::vector<std::uint8_t>> sim::Clipboard::dib() const {
  std::lock_guard lock(mutex_);
  return dib_;
}
int sim::Clipboard::put_attempts() const {
  std::lock_guard lock(mutex_);
  return attempts_;
}

}  // namespace norlet::platform
