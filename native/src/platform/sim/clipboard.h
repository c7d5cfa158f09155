#pragma once
// The simulated desktop's stand-in for platform::Clipboard.
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace norlet::platform::sim {

// One buffer: setting text drops the image and the other way round.
class Clipboard : public platform::Clipboard {
 public:
  std::expected<void, std::string> set_text(const std::string& text) override;
  std::optional<std::string> text() override;
  std::expected<void, std::string> set_image(const RgbaImage& image) override;
  std::optional<RgbaImage> image() override;

 private:
  std::mutex mutex_;
  std::optional<std::string> text_;
  std::optional<RgbaImage> image_;
};

}  // namespace norlet::platform::sim
