#pragma once
// Test driver for mouse and keyboard input. Every event passes the low-level
// hooks first (marked injected, as the system marks synthetic input); what
// they let through moves the cursor, updates the key state, activates the
// clicked window the way the window manager does and lands in the target
// window's queue, or reaches a hot key or the shell.
#include <initializer_list>

#include "platform/desktop.h"

namespace norlet::platform::sim {

enum class Button { Left, Right, Middle };

class Input {
 public:
  explicit Input(Desktop& desktop) : d_(desktop) {}

  // Each answers true when the event got past the hooks.
  bool mouse_move(Point p);
  bool mouse_down(Point p, Button button = Button::Left);
  bool mouse_up(Point p, Button button = Button::Left);
  bool click(Point p, Button button = Button::Left);
  bool key_down(int vk);
  bool key_up(int vk);
  bool press(int vk);
  // Holds the modifiers, presses the key, releases everything.
  bool chord(std::initializer_list<int> modifiers, int vk);

 private:
  std::uint32_t now() const;
  std::uint32_t modifiers() const;
  Desktop& d_;
  Hwnd last_down_window_ = 0;
  std::uint32_t last_down_time_ = 0;
  Point last_down_point_{};
  bool last_was_double_ = false;
};

}  // namespace norlet::platform::sim
