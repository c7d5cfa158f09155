#pragma once
// The real desktop in the model: other programs' top-level windows mirrored
// as foreign application windows (rectangle, stacking, map state, process
// id), and the window manager's acts (the active window, show desktop)
// passed on. Kept current from X events on a connection of its own, read on
// the GLib main loop; nothing is polled.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/desktop.h"

namespace norlet::platform::linux_desktop {

struct DesktopSourceHooks {
  // The model window of one of the program's own X windows; 0 for another's.
  std::function<Hwnd(std::uint64_t xid)> own_window;
  // The manager started (true) or ended (false) showing the desktop.
  std::function<void(bool shown)> show_desktop;
};

class DesktopSource {
 public:
  // Nothing without an X display.
  static std::unique_ptr<DesktopSource> start(Desktop& desktop, DesktopSourceHooks hooks);
  ~DesktopSource();
  DesktopSource(const DesktopSource&) = delete;
  DesktopSource& operator=(const DesktopSource&) = delete;

  // Brings the model's picture up to the display now (main thread).
  void sync();
  // The mirror of a foreign X window; 0 when there is none.
  Hwnd mirror_of(std::uint64_t xid) const;

 private:
  struct Impl;
  explicit DesktopSource(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace norlet::platform::linux_desktop
