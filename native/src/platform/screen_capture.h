#pragma once
// Captures a screen rectangle (a monitor) as 4-byte pixels in the order
// blue, green, red, x; rows top-down, stride width x 4.
#include <cstdint>
#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win_records.h"

namespace norlet::platform {

struct Frame {
  int x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> bgrx;
};

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  virtual std::expected<Frame, std::string> capture(const Rect& monitor) = 0;
};

// A framebuffer of the virtual screen that tests paint into.
class FramebufferCapture : public ScreenCapture {
 public:
  explicit FramebufferCapture(Rect screen = {0, 0, 1920, 1080});
  std::expected<Frame, std::string> capture(const Rect& monitor) override;
  void fill(const Rect& r, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  int captures() const;

 private:
  mutable std::mutex mutex_;
  Rect screen_;
  std::vector<std::uint8_t> pixels_;
  int captures_ = 0;
};

}  // namespace norlet::platform
