#pragma once
// Captures a screen rectangle (a monitor) as 4-byte pixels in the order
// blue, green, red, x; rows top-down, stride width x 4.
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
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
  // Where the pointer is on the virtual screen; nothing when it cannot be read.
  virtual std::optional<Point> cursor_position() = 0;
  // Reads one pixel and drops it, so the first real capture finds the path warm.
  virtual void prewarm() = 0;
};

}  // namespace norlet::platform
