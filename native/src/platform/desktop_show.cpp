// Show states: minimize, maximize, restore, hide and show.
#include <algorithm>

#include "platform/desktop.h"
#include "platform/desktop_internal.h"

namespace norlet::platform {

// Moves windows between the normal, minimized, maximized and hidden states. minimize, restore and
// maximize share one pattern: read the old state under the lock, let the window adjust the
// proposed position, look the window up again, store the result, then recompute the client area
// and send messages and events. The entry's normal rectangle and restore_maximized flag carry the
// way back between them. show_window maps the show commands to these three or to set_window_pos.
bool Desktop::minimize(Hwnd hwnd, bool activate_others) {
  bool was_foreground;
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return false;
    // Minimizing again must not run the code below, which would save the parking position as the
    // normal rectangle.
    if (e->s.style & kWsMinimize) {
      e->s.style |= kWsVisible;
      return true;
    }
    e->restore_maximized = e->s.style & kWsMaximize;
    // A maximized window keeps the normal rectangle saved before it was maximized.
    if (!e->restore_maximized) e->normal = e->s.rect;
    was_foreground = foreground_ == hwnd;
  }
  WindowPos rec{hwnd, 0, kMinimizedX, kMinimizedY, kMinimizedWidth, kMinimizedHeight,
                kSwpNoZOrder | kSwpNoActivate | kSwpFrameChanged | kSwpShowWindow};
  send_message(hwnd, kWmWindowPosChanging, 0, lparam_of(&rec));
  {
    std::lock_guard lock(mutex_);
    // The procedure may have destroyed the window during the message, so the earlier entry pointer
    // is not used again.
    auto* e = find(hwnd);
    if (!e) return false;
    e->s.style = (e->s.style | kWsMinimize | kWsVisible) & ~kWsMaximize;
    // The procedure may have changed the record, so the rectangle comes from it and not from the
    // constants.
    e->s.rect = {rec.x, rec.y, rec.x + rec.cx, rec.y + rec.cy};
    // With the foreground already cleared, set_foreground finds no old window in activate_next and
    // sends this one no deactivation messages.
    if (was_foreground) foreground_ = 0, active_ = 0;
    if (focus_ == hwnd) focus_ = 0;
  }
  recompute_client(hwnd);
  fire_events({{kEventSystemMinimizeStart, hwnd}, {kEventObjectLocationChange, hwnd}});
  send_message(hwnd, kWmWindowPosChanged, 0, lparam_of(&rec));
  // A procedure may restore the window right here; the events above already
  // went out, so hooks see the start before the end.
  send_message(hwnd, kWmSize, kSizeMinimized, 0);
  if (was_foreground && activate_others) activate_next(hwnd);
  notify(hwnd);
  return true;
}

bool Desktop::restore(Hwnd hwnd, bool activate_it) {
  bool was_iconic, changed, restore_max = false;
  Rect to;
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return false;
    was_iconic = e->s.style & kWsMinimize;
    changed = e->s.style & (kWsMinimize | kWsMaximize);
    to = e->normal;
    // A window at 100,100 to 500,400 that was maximized and then minimized goes back to maximized
    // first. The flag is used up here, so a second restore reaches the normal rectangle, which
    // maximize leaves alone for a minimized window.
    if (was_iconic && e->restore_maximized) {
      e->restore_maximized = false;
      restore_max = true;
    }
  }
  if (restore_max) return maximize(hwnd, activate_it);
  if (changed) {
    WindowPos rec{hwnd, 0, to.left, to.top, to.width(), to.height(),
                  kSwpNoZOrder | kSwpNoActivate | kSwpFrameChanged | kSwpShowWindow};
    send_message(hwnd, kWmWindowPosChanging, 0, lparam_of(&rec));
    {
      std::lock_guard lock(mutex_);
      auto* e = find(hwnd);
      if (!e) return false;
      e->s.style = (e->s.style | kWsVisible) & ~(kWsMinimize | kWsMaximize);
      e->s.rect = {rec.x, rec.y, rec.x + rec.cx, rec.y + rec.cy};
    }
    recompute_client(hwnd);
    send_message(hwnd, kWmWindowPosChanged, 0, lparam_of(&rec));
    auto c = client_rect(hwnd).value_or(Rect{});
    send_message(hwnd, kWmSize, kSizeRestored, make_lparam(c.width(), c.height()));
    std::vector<std::pair<std::uint32_t, Hwnd>> events;
    if (was_iconic) events.emplace_back(kEventSystemMinimizeEnd, hwnd);
    events.emplace_back(kEventObjectLocationChange, hwnd);
    fire_events(events);
  } else if (!is_visible(hwnd)) {
    // A window that is neither minimized nor maximized keeps its place and is only shown.
    set_window_pos(hwnd, 0, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoZOrder | kSwpNoActivate | kSwpShowWindow);
  }
  if (activate_it && !(ex_style(hwnd) & kWsExNoActivate)) set_foreground(hwnd);
  notify(hwnd);
  return true;
}

bool Desktop::maximize(Hwnd hwnd, bool activate_it) {
  Rect work;
  bool was_iconic;
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return false;
    was_iconic = e->s.style & kWsMinimize;
    // Only a window in its normal state has a rectangle worth returning to; the others saved
    // theirs earlier.
    if (!(e->s.style & (kWsMinimize | kWsMaximize))) e->normal = e->s.rect;
  }
  auto mon = monitor_info(monitor_from_window(hwnd, kMonitorDefaultToNearest));
  // If the monitor gives no information, the general work area is used.
  work = mon ? mon->work : work_area();
  WindowPos rec{hwnd, 0, work.left, work.top, work.width(), work.height(),
                kSwpNoZOrder | kSwpNoActivate | kSwpFrameChanged | kSwpShowWindow};
  send_message(hwnd, kWmWindowPosChanging, 0, lparam_of(&rec));
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return false;
    e->s.style = (e->s.style | kWsVisible | kWsMaximize) & ~kWsMinimize;
    e->s.rect = {rec.x, rec.y, rec.x + rec.cx, rec.y + rec.cy};
  }
  recompute_client(hwnd);
  send_message(hwnd, kWmWindowPosChanged, 0, lparam_of(&rec));
  auto c = client_rect(hwnd).value_or(Rect{});
  send_message(hwnd, kWmSize, kSizeMaximized, make_lparam(c.width(), c.height()));
  if (was_iconic) fire_events({{kEventSystemMinimizeEnd, hwnd}});
  fire_events({{kEventObjectLocationChange, hwnd}});
  if (activate_it && !(ex_style(hwnd) & kWsExNoActivate)) set_foreground(hwnd);
  notify(hwnd);
  return true;
}

bool Desktop::show_window(Hwnd hwnd, int cmd) {
  // The result tells whether the window was found, not whether it was visible before.
  if (!is_window(hwnd)) return false;
  constexpr std::uint32_t kKeep = kSwpNoMove | kSwpNoSize | kSwpNoZOrder | kSwpNoActivate;
  switch (cmd) {
    case kSwHide:
      // The window's own style is checked as well, so a child under a hidden parent is still
      // hidden itself and does not appear when the parent does.
      if (is_visible(hwnd) || (style(hwnd) & kWsVisible)) set_window_pos(hwnd, 0, 0, 0, 0, 0, kKeep | kSwpHideWindow);
      return true;
    case kSwShowMinimized:
    case kSwMinimize:
    case kSwShowMinNoActive:
      return minimize(hwnd, true);
    case kSwShowMaximized:
      return maximize(hwnd, true);
    case kSwRestore:
    case kSwShowNormal:
      return restore(hwnd, true);
    case kSwShowNoActivate:
      return restore(hwnd, false);
    case kSwShowNa:
      // This shows the window in its present state without activating it, so a minimized window
      // stays minimized.
      if (!(style(hwnd) & kWsVisible)) set_window_pos(hwnd, 0, 0, 0, 0, 0, kKeep | kSwpShowWindow);
      return true;
    default:  // kSwShow
      if (!(style(hwnd) & kWsVisible)) set_window_pos(hwnd, 0, 0, 0, 0, 0, kKeep | kSwpShowWindow);
      if (!(ex_style(hwnd) & kWsExNoActivate)) set_foreground(hwnd);
      return true;
  }
}

}  // namespace norlet::platform
