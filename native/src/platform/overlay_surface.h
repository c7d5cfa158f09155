#pragma once
// The screen behind the screenshot overlay's model window. The overlay thread
// owns the window and paints it off screen; the surface puts each painted
// image on the display in one copy and feeds real input back into the
// window's queue as the window's own messages. Calls never wait for the
// display: a real surface hands them to its own loop.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace norlet::platform {

enum class PointerShape { Cross, Hand, SizeNwse, SizeNesw, SizeNs, SizeWe, Move, TextBeam };

// 4 bytes a pixel, blue, green, red, x; rows top-down, stride width x 4.
struct SurfaceImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bgrx;
};

struct EntryLook {
  Rect rect;  // window pixels
  int font_px = 20;
  std::uint8_t red = 220, green = 38, blue = 38;
};

// What the display has made of the last show. The overlay counts as shown
// as soon as it asks; input reaches it only once the display has mapped the
// window and the grab is taken.
struct SurfaceStatus {
  bool mapped = false;
  bool grabbed = false;  // pointer and keyboard
};

class OverlaySurface {
 public:
  virtual ~OverlaySurface() = default;
  // The model window the surface mirrors; its input goes to that window's
  // queue, the edit box's to the edit control.
  virtual void attach(Desktop& desktop, Hwnd overlay) = 0;
  // Covers the monitor and takes the pointer and the keyboard while shown.
  virtual void show(const Rect& monitor) = 0;
  // Hides and gives every grab back.
  virtual void hide() = 0;
  virtual void present(std::shared_ptr<const SurfaceImage> image) = 0;
  virtual void set_cursor(PointerShape shape) = 0;
  // A real text entry over the model's edit control; typed text is written
  // into the control's window text, Enter and Esc are posted to it.
  virtual void show_entry(Hwnd edit, const EntryLook& look, const std::string& text) = 0;
  virtual void hide_entry() = 0;
  // Any thread.
  virtual SurfaceStatus status() const = 0;
};

}  // namespace norlet::platform
