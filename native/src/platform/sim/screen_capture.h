#pragma once
// The simulated desktop's stand-in for platform::ScreenCapture.
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen_capture.h"

namespace norlet::platform::sim {

// A framebuffer of the virtual screen that tests paint into.
class ScreenCapture : public platform::ScreenCapture {
 public:
  explicit ScreenCapture(Rect screen = {0, 0, 1920, 1080});
  std::expected<Frame, std::string> capture(const Rect& monitor) override;
  std::optional<Point> cursor_position() override;
  void prewarm() override;
  std::expected<std::vector<ScreenWindow>, std::string> top_level_windows() override;
  // What top_level_windows answers (an error: the listing fails).
  void set_windows(std::expected<std::vector<ScreenWindow>, std::string> windows);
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
  std::expected<std::vector<ScreenWindow>, std::string> windows_;
};

}  // namespace norlet::platform::sim
