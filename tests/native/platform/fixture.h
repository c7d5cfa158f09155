/*
 * Gives a test its own desktop on its own virtual clock, a way to put visible windows on it and
 * their titles in z-order.
 */
#pragma once
#include <memory>
#include <string>

#include "platform/desktop.h"

namespace norlet::platform::testing {

// A desktop on a virtual clock with helpers to make plain windows.
struct DesktopFixture {
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  // Must stay below clock: members initialise in declaration order, and the desktop is built from
  // it.
  Desktop d{clock};

  Hwnd window(const std::string& title, Rect r, std::uint32_t ex = 0, std::uint32_t style = kWsOverlappedWindow) {
    CreateParams p;
    p.class_name = "TestWindow";
    p.title = title;
    p.style = style | kWsVisible;
    p.ex_style = ex;
    p.rect = r;
    return d.create_window(p);
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (auto h : d.z_order()) out.push_back(d.window_text(h).value_or("?"));
    return out;
  }
};

}  // namespace norlet::platform::testing
