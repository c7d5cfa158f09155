#pragma once
// The simulated desktop's stand-in for platform::OverlaySurface.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/overlay_surface.h"

namespace norlet::platform::sim {

// Keeps the last presented image and what was asked of it, for tests.
class OverlaySurface : public platform::OverlaySurface {
 public:
  void attach(Desktop& desktop, Hwnd overlay) override;
  void show(const Rect& monitor) override;
  void hide() override;
  void present(std::shared_ptr<const SurfaceImage> image) override;
  void set_cursor(PointerShape shape) override;
  void show_entry(Hwnd edit, const EntryLook& look, const std::string& text) override;
  void hide_entry() override;
  // A shown image surface is on screen and holds the input at once.
  SurfaceStatus status() const override;

  struct Snapshot {
    Hwnd overlay = 0;
    bool shown = false;
    Rect monitor;
    std::shared_ptr<const SurfaceImage> image;
    int presents = 0;
    PointerShape cursor = PointerShape::Cross;
    Hwnd entry = 0;  // 0: no entry shown
    EntryLook entry_look;
  };
  Snapshot snapshot() const;
  // Blue, green, red of one pixel of the last image; zeros without one.
  std::array<std::uint8_t, 3> pixel(int x, int y) const;

 private:
  mutable std::mutex mutex_;
  Snapshot state_;
};

}  // namespace norlet::platform::sim
