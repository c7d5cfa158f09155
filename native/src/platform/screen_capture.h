#pragma once
// Captures a screen rectangle (a monitor) as 4-byte pixels in the order
// blue, green, red, x; rows top-down, stride width x 4; and lists the
// top-level windows on the screen, of every program.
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

// A top-level window as the display server stacks it.
struct ScreenWindow {
  std::uint64_t id = 0;  // the display's own id
  Rect frame;            // on the virtual screen, frame included, shadows not
  std::string class_name;
  std::string title;
  std::uint32_t process_id = 0;  // 0 when the window does not say
  bool tool_window = false;      // kept out of the taskbar (a palette, a menu, a tip)
  bool taskbar = false;          // a panel docked at a screen edge
  bool desktop = false;          // the desktop's background window
  bool operator==(const ScreenWindow&) const = default;
};

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  virtual std::expected<Frame, std::string> capture(const Rect& monitor) = 0;
  // Where the pointer is on the virtual screen; nothing when it cannot be read.
  virtual std::optional<Point> cursor_position() = 0;
  // Reads one pixel and drops it, so the first real capture finds the path warm.
  virtual void prewarm() = 0;
  // The mapped top-level windows of every program, front-most first.
  virtual std::expected<std::vector<ScreenWindow>, std::string> top_level_windows() = 0;
};

}  // namespace norlet::platform
