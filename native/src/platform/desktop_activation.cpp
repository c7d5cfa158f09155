// Foreground, active window and keyboard focus.
#include <algorithm>

#include "platform/desktop.h"
#include "platform/desktop_internal.h"

namespace norlet::platform {

// Keeps the foreground, active and focus windows under mutex_ and sends the messages that go with
// each change. set_foreground does the main work: it updates the state inside the lock, releases
// it, and only then sends messages, moves the focus and fires events. set_foreground_window puts a
// permission check in front of it, fed by allow_set_foreground_window and attach_thread_input,
// while activate_next calls it directly.
Hwnd Desktop::foreground() const {
  std::lock_guard lock(mutex_);
  return foreground_;
}
Hwnd Desktop::active_window() const {
  std::lock_guard lock(mutex_);
  return active_;
}
Hwnd Desktop::focus() const {
  std::lock_guard lock(mutex_);
  return focus_;
}

// Losing the foreground window hands the activation to the next window in
// z-order that would take it: visible, not minimized, not a tool or
// no-activate window.
void Desktop::activate_next(Hwnd except) {
  for (auto h : z_order()) {
    if (h != except && is_visible(h) && !is_iconic(h) && !(ex_style(h) & (kWsExNoActivate | kWsExToolWindow))) {
      set_foreground(h);
      return;
    }
  }
}

// Activation raises the window to the top of its band (the desktop stays
// where it is), tells the old and new
// windows in WM_NCACTIVATE / WM_ACTIVATE, moves the focus and reports the
// foreground change.
bool Desktop::set_foreground(Hwnd hwnd) {
  Hwnd old;
  std::vector<std::pair<std::uint32_t, Hwnd>> events;
  {
    std::lock_guard lock(mutex_);
    if (hwnd) {
      auto* e = find(hwnd);
      if (!e) return false;
      while (e->s.parent) e = find(e->s.parent);
      // A child handle is replaced by its top-level window, so the comparison with foreground_
      // below is between roots.
      hwnd = e->s.hwnd;
    }
    old = foreground_;
    if (old == hwnd) return true;
    foreground_ = hwnd;
    // A grant covers one change of foreground; asking for the window that is already there returns
    // earlier and does not use it up.
    foreground_grant_.reset();
    active_ = hwnd;
    if (hwnd && !find(hwnd)->desktop_layer) {
      std::vector<Hwnd> moved;
      auto before = z_;
      place_in_z(*find(hwnd), kHwndTop, moved);
      move_owned_above(*find(hwnd), moved);
      // The order is compared with the copy, so a window that was already in place reports no
      // reorder.
      if (z_ != before) events.emplace_back(kEventObjectReorder, hwnd);
    }
  }
  // The old window may have been destroyed in the meantime, so it is looked up again outside the
  // lock.
  if (old && is_window(old)) {
    send_message(old, kWmNcActivate, 0, 0);
    send_message(old, kWmActivate, kWaInactive, static_cast<LParam>(hwnd));
  }
  if (hwnd) {
    send_message(hwnd, kWmNcActivate, 1, 0);
    send_message(hwnd, kWmActivate, kWaActive, static_cast<LParam>(old));
    // A procedure may have activated another window while handling the messages above; the focus
    // then stays where that put it.
    if (active_window() == hwnd) set_focus(hwnd);
    events.emplace_back(kEventSystemForeground, hwnd);
  } else {
    set_focus(0);
  }
  fire_events(events);
  notify(hwnd ? hwnd : old);
  return true;
}

bool Desktop::set_foreground_window(Hwnd hwnd) {
  {
    std::lock_guard lock(mutex_);
    if (!find(hwnd)) return false;
    // The check applies only while another process owns the foreground. Then the caller needs a
    // grant for its own pid or for any process, or its thread must be attached to the foreground
    // window's thread.
    if (const Entry* fg = foreground_ ? find(foreground_) : nullptr; fg && fg->s.process_id != own_pid_) {
      bool granted = foreground_grant_ && (*foreground_grant_ == own_pid_ || *foreground_grant_ == kAsfwAny);
      bool attached = attached_input_.count({current_thread_id(), fg->s.thread_id}) > 0;
      if (!granted && !attached) return false;
    }
  }
  return set_foreground(hwnd);
}

bool Desktop::allow_set_foreground_window(std::uint32_t pid) {
  std::lock_guard lock(mutex_);
  const Entry* fg = foreground_ ? find(foreground_) : nullptr;
  if (fg && fg->s.process_id != own_pid_) return false;
  foreground_grant_ = pid;
  return true;
}

bool Desktop::attach_thread_input(std::uint32_t thread, std::uint32_t to_thread, bool attach) {
  if (!thread || !to_thread || thread == to_thread) return false;
  std::lock_guard lock(mutex_);
  // The pair is directed, so attaching 5 to 7 does not attach 7 to 5. Attaching twice, or
  // detaching a pair that is not there, returns false.
  if (attach) return attached_input_.insert({thread, to_thread}).second;
  return attached_input_.erase({thread, to_thread}) > 0;
}

bool Desktop::input_attached(std::uint32_t thread, std::uint32_t to_thread) const {
  std::lock_guard lock(mutex_);
  return attached_input_.count({thread, to_thread}) > 0;
}

Hwnd Desktop::set_active_window(Hwnd hwnd) {
  Hwnd old;
  {
    std::lock_guard lock(mutex_);
    // A result of 0 means either an unknown window or that no window was active before.
    if (hwnd && !find(hwnd)) return 0;
    old = active_;
    if (old == hwnd) return old;
    active_ = hwnd;
    if (!hwnd && foreground_ == old) foreground_ = 0;
    if (hwnd) foreground_ = hwnd;
    if (!hwnd && focus_) {
      auto* f = find(focus_);
      while (f && f->s.parent) f = find(f->s.parent);
      // With nothing left active, the focus is dropped if it lies in the old window or one of its
      // descendants; focus in another tree stays.
      if (f && f->s.hwnd == old) focus_ = 0;
    }
  }
  if (old && is_window(old)) send_message(old, kWmActivate, kWaInactive, static_cast<LParam>(hwnd));
  if (hwnd) {
    send_message(hwnd, kWmActivate, kWaActive, static_cast<LParam>(old));
    fire_events({{kEventSystemForeground, hwnd}});
  }
  return old;
}

Hwnd Desktop::set_focus(Hwnd hwnd) {
  Hwnd old;
  {
    std::lock_guard lock(mutex_);
    if (hwnd && !find(hwnd)) return 0;
    old = focus_;
    if (old == hwnd) return old;
    focus_ = hwnd;
  }
  // The loser hears first and is told who gains the focus; the state has already changed when
  // either message arrives.
  if (old && is_window(old)) send_message(old, kWmKillFocus, static_cast<WParam>(hwnd), 0);
  if (hwnd) send_message(hwnd, kWmSetFocus, static_cast<WParam>(old), 0);
  return old;
}

}  // namespace norlet::platform
