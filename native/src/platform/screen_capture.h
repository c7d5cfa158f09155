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

// A framebuffer of the virtual screen that tests paint into.
class FramebufferCapture : public ScreenCapture {
 public:
  explicit FramebufferCapture(Rect screen = {0, 0, 1920, 1080});
  std::expected<Frame, std::string> capture(const Rect& monitor) override;
  std::optional<Point> cursor_position() override;
  void prewarm() override;
  void fill(const Rect& r, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  void set_cursor(std::optional<Point> p);
  // Makes every capture fail with the text (nothing: succeed again).
  void fail_captures(std::optional<std::string> error);
  int captures() const;
  int prewarms() const;

 private:
  mutable std::mutex mutex_;
  Rect screen_;
  std::vector<std::uint8_t> pixels_;
  int captures_ = 0;
  int prewarms_ = 0;
  std::optional<Point> cursor_;
  std::optional<std::string> failure_;
};

}  // namespace norlet::platform
