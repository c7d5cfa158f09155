/*
 * Folds each surface call into one state record under a mutex, which tests read as a whole through
 * snapshot() or one pixel at a time. Nothing is drawn.
 */
#include "platform/sim/overlay_surface.h"

namespace norlet::platform {

void sim::OverlaySurface::attach(Desktop&, Hwnd overlay) {
  std::lock_guard lock(mutex_);
  state_.overlay = overlay;
}

void sim::OverlaySurface::show(const Rect& monitor) {
  std::lock_guard lock(mutex_);
  state_.shown = true;
  state_.monitor = monitor;
}

void sim::OverlaySurface::hide() {
  std::lock_guard lock(mutex_);
  // The monitor and the image stay, so both can still be inspected after hiding.
  state_.shown = false;
}

void sim::OverlaySurface::present(std::shared_ptr<const SurfaceImage> image) {
  std::lock_guard lock(mutex_);
  state_.image = std::move(image);
  // Counts every call, including one made while hidden or with a null image.
  ++state_.presents;
}

void sim::OverlaySurface::set_cursor(PointerShape shape) {
  std::lock_guard lock(mutex_);
  state_.cursor = shape;
}

// The text argument is not recorded; only the window and its look are.
void sim::OverlaySurface::show_entry(Hwnd edit, const EntryLook& look, const std::string&) {
  std::lock_guard lock(mutex_);
  state_.entry = edit;
  state_.entry_look = look;
}

void sim::OverlaySurface::hide_entry() {
  std::lock_guard lock(mutex_);
  state_.entry = 0;
}

SurfaceStatus sim::OverlaySurface::status() const {
  std::lock_guard lock(mutex_);
  return {state_.shown, state_.shown};
}

sim::OverlaySurface::Snapshot sim::OverlaySurface::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::array<std::uint8_t, 3> sim::OverlaySurface::pixel(int x, int y) const {
  std::lock_guard lock(mutex_);
  const auto& img = state_.image;
  if (!img || x < 0 || y < 0 || x >= img->width || y >= img->height) return {0, 0, 0};
  // Rows are packed at four bytes per pixel: in an image 100 wide, (3, 2) starts at byte (2 * 100
  // + 3) * 4 = 812.
  const auto* p = &img->bgrx[(static_cast<std::size_t>(y) * img->width + x) * 4];
  return {p[0], p[1], p[2]};
}

}  // namespace norlet::platform
