#include "platform/overlay_surface.h"

namespace norlet::platform {

void ImageSurface::attach(Desktop&, Hwnd overlay) {
  std::lock_guard lock(mutex_);
  state_.overlay = overlay;
}

void ImageSurface::show(const Rect& monitor) {
  std::lock_guard lock(mutex_);
  state_.shown = true;
  state_.monitor = monitor;
}

void ImageSurface::hide() {
  std::lock_guard lock(mutex_);
  state_.shown = false;
}

void ImageSurface::present(std::shared_ptr<const SurfaceImage> image) {
  std::lock_guard lock(mutex_);
  state_.image = std::move(image);
  ++state_.presents;
}

void ImageSurface::set_cursor(PointerShape shape) {
  std::lock_guard lock(mutex_);
  state_.cursor = shape;
}

void ImageSurface::show_entry(Hwnd edit, const EntryLook& look, const std::string&) {
  std::lock_guard lock(mutex_);
  state_.entry = edit;
  state_.entry_look = look;
}

void ImageSurface::hide_entry() {
  std::lock_guard lock(mutex_);
  state_.entry = 0;
}

ImageSurface::Snapshot ImageSurface::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::array<std::uint8_t, 3> ImageSurface::pixel(int x, int y) const {
  std::lock_guard lock(mutex_);
  const auto& img = state_.image;
  if (!img || x < 0 || y < 0 || x >= img->width || y >= img->height) return {0, 0, 0};
  const auto* p = &img->bgrx[(static_cast<std::size_t>(y) * img->width + x) * 4];
  return {p[0], p[1], p[2]};
}

}  // namespace norlet::platform
