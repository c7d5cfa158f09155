/*
 * Keeps a screen-sized pixel buffer that fill paints and capture copies from, beside an injected
 * cursor, window list and failure. Rectangles arrive in screen coordinates and are shifted by the
 * screen's origin to index the buffer. One mutex guards everything that changes, so painting
 * cannot tear a capture.
 */
#include "platform/sim/screen_capture.h"

#include <algorithm>

namespace norlet::platform {

sim::ScreenCapture::ScreenCapture(Rect screen)
    : screen_(screen), pixels_(static_cast<std::size_t>(screen.width()) * screen.height() * 4, 0) {}

void sim::ScreenCapture::fill(const Rect& r, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  std::lock_guard lock(mutex_);
  // Clipping to the screen keeps the index below in bounds; a rectangle wholly outside paints
  // nothing.
  for (int y = std::max(r.top, screen_.top); y < std::min(r.bottom, screen_.bottom); ++y)
    for (int x = std::max(r.left, screen_.left); x < std::min(r.right, screen_.right); ++x) {
      // Subtracting the origin allows negative coordinates: with left = -1920, x = -1920 is column
      // 0.
      auto* p = &pixels_[(static_cast<std::size_t>(y - screen_.top) * screen_.width() + (x - screen_.left)) * 4];
      p[0] = blue, p[1] = green, p[2] = red, p[3] = 0xFF;
    }
}

std::expected<Frame, std::string> sim::ScreenCapture::capture(const Rect& m) {
  std::lock_guard lock(mutex_);
  // Counted first, so failed captures are included.
  ++captures_;
  if (failure_) return std::unexpected(*failure_);
  // Unlike fill, capture refuses a rectangle that sticks out instead of clipping it, which keeps
  // the row copies inside the buffer.
  if (m.empty() || m.left < screen_.left || m.top < screen_.top || m.right > screen_.right ||
      m.bottom > screen_.bottom) {
    return std::unexpected(std::string("capture rectangle outside the screen"));
  }
  Frame f{m.left, m.top, static_cast<std::uint32_t>(m.width()), static_cast<std::uint32_t>(m.height()), {}};
  f.bgrx.resize(static_cast<std::size_t>(f.width) * f.height * 4);
  for (int y = 0; y < m.height(); ++y) {
    // Rows are copied one by one because the screen's row is usually longer than the frame's.
    auto* src = &pixels_[(static_cast<std::size_t>(m.top - screen_.top + y) * screen_.width() + (m.left - screen_.left)) * 4];
    std::copy(src, src + f.width * 4, &f.bgrx[static_cast<std::size_t>(y) * f.width * 4]);
  }
  return f;
}

std::optional<Point> sim::ScreenCapture::cursor_position() {
  std::lock_guard lock(mutex_);
  return cursor_;
}

void sim::ScreenCapture::prewarm() {
  std::lock_guard lock(mutex_);
  ++prewarms_;
}

std::expected<std::vector<ScreenWindow>, std::string> sim::ScreenCapture::top_level_windows() {
  std::lock_guard lock(mutex_);
  return windows_;
}

void sim::ScreenCapture::set_windows(std::expected<std::vector<ScreenWindow>, std::string> windows) {
  std::lock_guard lock(mutex_);
  windows_ = std::move(windows);
}

void sim::ScreenCapture::set_cursor(std::optional<Point> p) {
  std::lock_guard lock(mutex_);
  cursor_ = p;
}

void sim::ScreenCapture::fail_captures(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

int sim::ScreenCapture::prewarms() const {
  std::lock_guard lock(mutex_);
  return prewarms_;
}

int sim::ScreenCapture::captures() const {
  std::lock_guard lock(mutex_);
  return captures_;
}

}  // namespace norlet::platform
