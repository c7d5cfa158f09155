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

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::expected<void, std::string> set_text(const std::string& text) = 0;
  virtual std::optional<std::string> text() = 0;
  virtual std::expected<void, std::string> set_image(const RgbaImage& image) = 0;
  virtual std::optional<RgbaImage> image() = 0;
};

}  // namespace norlet::platform
