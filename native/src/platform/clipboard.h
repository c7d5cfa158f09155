#pragma once
// The system clipboard: text and images.
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace norlet::platform {

// 8-bit RGBA, rows top-down without padding.
struct RgbaImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  bool operator==(const RgbaImage&) const = default;
};

// Why one attempt to put data on the clipboard failed: another program holds
// it open (worth another try), or it took the data but could not keep it.
enum class ClipboardFault { Busy, Failed };

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::expected<void, std::string> set_text(const std::string& text) = 0;
  virtual std::optional<std::string> text() = 0;
  virtual std::expected<void, std::string> set_image(const RgbaImage& image) = 0;
  virtual std::optional<RgbaImage> image() = 0;
  // One attempt with an uncompressed device-independent bitmap block (a
  // 40-byte header, then bottom-up rows of blue, green, red, x). Systems
  // without that format get the same image as pixels.
  virtual std::expected<void, ClipboardFault> put_dib(const std::vector<std::uint8_t>& block);
  // One attempt with text; a failure is never Busy where the system cannot tell.
  virtual std::expected<void, ClipboardFault> put_text(const std::string& text);
};

// The pixels of a 32-bit bottom-up bitmap block; none when the header does not
// describe the bytes.
std::optional<RgbaImage> image_from_dib(const std::vector<std::uint8_t>& block);

}  // namespace norlet::platform
