// Z-order, positions, show states and hit testing.
#include <algorithm>

#include "platform/desktop.h"
#include "platform/desktop_internal.h"

namespace norlet::platform {

namespace {
bool topmost(const WindowState& s) { return s.ex_style & kWsExTopmost; }
}  // namespace

// The band rules: HWND_TOPMOST joins the band at its top; HWND_NOTOPMOST
// leaves it for the top of the normal windows and does nothing to a window
// that is not topmost; HWND_BOTTOM leaves it for the very bottom. A normal
// window put after a topmost one lands at the top of the normal windows, and
// a topmost window put after a normal one loses the band.
void Desktop::place_in_z(Entry& e, Hwnd after, std::vector<Hwnd>& moved) {
  if (!is_top_level(e)) {
    auto& sib = siblings_of(e);
    std::erase(sib, e.s.hwnd);
    if (after == kHwndBottom) sib.push_back(e.s.hwnd);
    else if (after == kHwndTop || after == kHwndTopmost || after == kHwndNoTopmost) sib.insert(sib.begin(), e.s.hwnd);
    else {
      auto it = std::find(sib.begin(), sib.end(), after);
      sib.insert(it == sib.end() ? sib.begin() : std::next(it), e.s.hwnd);
    }
    moved.push_back(e.s.hwnd);
    return;
  }
  Hwnd hwnd = e.s.hwnd;
  auto band_end = [&] {
    return std::find_if(z_.begin(), z_.end(), [&](Hwnd h) {
      auto* w = find(h);
      return !(w && topmost(w->s));
    });
  };
  if (after == kHwndNoTopmost && !topmost(e.s)) return;
  std::erase(z_, hwnd);
  if (after == kHwndTopmost) {
    e.s.ex_style |= kWsExTopmost;
    z_.insert(z_.begin(), hwnd);
  } else if (after == kHwndNoTopmost) {
    e.s.ex_style &= ~kWsExTopmost;
    z_.insert(band_end(), hwnd);
  } else if (after == kHwndTop) {
    z_.insert(topmost(e.s) ? z_.begin() : band_end(), hwnd);
  } else if (after == kHwndBottom) {
    e.s.ex_style &= ~kWsExTopmost;
    z_.push_back(hwnd);
  } else {
    auto it = std::find(z_.begin(), z_.end(), after);
    auto* a = find(after);
    if (it == z_.end() || !a) {
      z_.insert(topmost(e.s) ? z_.begin() : band_end(), hwnd);
    } else if (topmost(a->s) && !topmost(e.s)) {
      z_.insert(band_end(), hwnd);
    } else {
      if (!topmost(a->s)) e.s.ex_style &= ~kWsExTopmost;
      z_.insert(std::next(it), hwnd);
    }
  }
  moved.push_back(hwnd);
}

// Owned windows stay above their owner, in their own order.
void Desktop::move_owned_above(Entry& e, std::vector<Hwnd>& moved) {
  if (!is_top_level(e)) return;
  std::vector<Hwnd> owned;
  for (auto h : z_) {
    auto* w = find(h);
    if (w && w->s.owner == e.s.hwnd) owned.push_back(h);
  }
  if (owned.empty()) return;
  for (auto h : owned) std::erase(z_, h);
  auto it = std::find(z_.begin(), z_.end(), e.s.hwnd);
  for (auto h : owned) {
    auto* w = find(h);
    if (topmost(e.s)) w->s.ex_style |= kWsExTopmost;
    it = z_.insert(it, h);
    moved.push_back(h);
  }
}

bool Desktop::visible_locked(const Entry& e) const {
  const Entry* w = &e;
  while (w) {
    if (!(w->s.style & kWsVisible)) return false;
    w = w->s.parent ? find(w->s.parent) : nullptr;
  }
  return true;
}

bool Desktop::is_visible(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  return e && visible_locked(*e);
}
bool Desktop::is_iconic(Hwnd hwnd) const { return style(hwnd) & kWsMinimize; }
bool Desktop::is_zoomed(Hwnd hwnd) const { return style(hwnd) & kWsMaximize; }

void Desktop::recompute_client(Hwnd hwnd) {
  NcCalcSizeParams params;
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return;
    if (e->s.style & kWsMinimize) {
      e->s.client = {e->s.rect.left, e->s.rect.top, e->s.rect.left, e->s.rect.top};
      return;
    }
    params.rgrc[0] = e->s.rect;
  }
  send_message(hwnd, kWmNcCalcSize, 1, lparam_of(&params));
  std::lock_guard lock(mutex_);
  if (auto* e = find(hwnd)) e->s.client = params.rgrc[0];
}

bool Desktop::set_window_pos(Hwnd hwnd, Hwnd after, int x, int y, int cx, int cy, std::uint32_t flags) {
  WindowPos rec{hwnd, after, x, y, cx, cy, flags};
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return false;
    // The record carries the current values for the parts that do not change.
    if (flags & kSwpNoMove) rec.x = e->s.rect.left, rec.y = e->s.rect.top;
    if (flags & kSwpNoSize) rec.cx = e->s.rect.width(), rec.cy = e->s.rect.height();
  }
  if (!(flags & kSwpNoSendChanging)) send_message(hwnd, kWmWindowPosChanging, 0, lparam_of(&rec));
  std::vector<std::pair<std::uint32_t, Hwnd>> events;
  bool sized = false, moved_pos = false, activate_it = false, lost_foreground = false;
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return false;
    auto& r = e->s.rect;
    std::uint32_t f = rec.flags;
    if (!(f & kSwpNoMove) && (rec.x != r.left || rec.y != r.top)) {
      int dx = rec.x - r.left, dy = rec.y - r.top;
      r = {rec.x, rec.y, rec.x + r.width(), rec.y + r.height()};
      e->s.client = {e->s.client.left + dx, e->s.client.top + dy, e->s.client.right + dx, e->s.client.bottom + dy};
      // Children move with their parent, in screen coordinates.
      std::vector<Hwnd> stack(e->children);
      while (!stack.empty()) {
        auto* c = find(stack.back());
        stack.pop_back();
        if (!c) continue;
        c->s.rect = {c->s.rect.left + dx, c->s.rect.top + dy, c->s.rect.right + dx, c->s.rect.bottom + dy};
        c->s.client = {c->s.client.left + dx, c->s.client.top + dy, c->s.client.right + dx, c->s.client.bottom + dy};
        stack.insert(stack.end(), c->children.begin(), c->children.end());
      }
      moved_pos = true;
    }
    if (!(f & kSwpNoSize) && (rec.cx != r.width() || rec.cy != r.height())) {
      r.right = r.left + std::max(0, rec.cx);
      r.bottom = r.top + std::max(0, rec.cy);
      sized = true;
    }
    if (!(f & kSwpNoZOrder)) {
      std::vector<Hwnd> moved;
      auto before = z_;
      place_in_z(*e, rec.insert_after, moved);
      if (!(f & kSwpNoOwnerZOrder)) move_owned_above(*e, moved);
      if (z_ != before || !is_top_level(*e)) events.emplace_back(kEventObjectReorder, hwnd);
    }
    if ((f & kSwpShowWindow) && !(e->s.style & kWsVisible)) {
      e->s.style |= kWsVisible;
      events.emplace_back(kEventObjectShow, hwnd);
    }
    if ((f & kSwpHideWindow) && (e->s.style & kWsVisible)) {
      e->s.style &= ~kWsVisible;
      events.emplace_back(kEventObjectHide, hwnd);
      if (foreground_ == hwnd) foreground_ = 0, active_ = 0, lost_foreground = true;
      if (focus_ == hwnd) focus_ = 0;
    }
    if (moved_pos || sized) events.emplace_back(kEventObjectLocationChange, hwnd);
    activate_it = !(f & kSwpNoActivate) && is_top_level(*e) && visible_locked(*e) &&
                  !(e->s.ex_style & kWsExNoActivate) && foreground_ != hwnd;
  }
  if (sized || (rec.flags & kSwpFrameChanged)) recompute_client(hwnd);
  send_message(hwnd, kWmWindowPosChanged, 0, lparam_of(&rec));
  if (moved_pos) {
    auto c = client_to_screen(hwnd, {0, 0});
    if (c) send_message(hwnd, kWmMove, 0, make_lparam(c->x, c->y));
  }
  if (sized) {
    auto c = client_rect(hwnd).value_or(Rect{});
    WParam kind = is_zoomed(hwnd) ? kSizeMaximized : (is_iconic(hwnd) ? kSizeMinimized : kSizeRestored);
    send_message(hwnd, kWmSize, kind, make_lparam(c.width(), c.height()));
  }
  fire_events(events);
  if (activate_it) set_foreground(hwnd);
  if (lost_foreground) {
    for (auto h : z_order()) {
      if (h != hwnd && is_visible(h) && !is_iconic(h) && !(ex_style(h) & (kWsExNoActivate | kWsExToolWindow))) {
        set_foreground(h);
        break;
      }
    }
  }
  notify(hwnd);
  return true;
}

bool Desktop::minimize(Hwnd hwnd, bool activate_next) {
  bool was_foreground;
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return false;
    if (e->s.style & kWsMinimize) {
      e->s.style |= kWsVisible;
      return true;
    }
    e->restore_maximized = e->s.style & kWsMaximize;
    if (!e->restore_maximized) e->normal = e->s.rect;
    was_foreground = foreground_ == hwnd;
  }
  WindowPos rec{hwnd, 0, kMinimizedX, kMinimizedY, kMinimizedWidth, kMinimizedHeight,
                kSwpNoZOrder | kSwpNoActivate | kSwpFrameChanged | kSwpShowWindow};
  send_message(hwnd, kWmWindowPosChanging, 0, lparam_of(&rec));
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return false;
    e->s.style = (e->s.style | kWsMinimize | kWsVisible) & ~kWsMaximize;
    e->s.rect = {rec.x, rec.y, rec.x + rec.cx, rec.y + rec.cy};
    if (was_foreground) foreground_ = 0, active_ = 0;
    if (focus_ == hwnd) focus_ = 0;
  }
  recompute_client(hwnd);
  send_message(hwnd, kWmWindowPosChanged, 0, lparam_of(&rec));
  send_message(hwnd, kWmSize, kSizeMinimized, 0);
  fire_events({{kEventSystemMinimizeStart, hwnd}, {kEventObjectLocationChange, hwnd}});
  if (was_foreground && activate_next) {
    for (auto h : z_order()) {
      if (h != hwnd && is_visible(h) && !is_iconic(h) && !(ex_style(h) & (kWsExNoActivate | kWsExToolWindow))) {
        set_foreground(h);
        break;
      }
    }
  }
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
    if (!(e->s.style & (kWsMinimize | kWsMaximize))) e->normal = e->s.rect;
  }
  auto mon = monitor_info(monitor_from_window(hwnd, kMonitorDefaultToNearest));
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
  if (!is_window(hwnd)) return false;
  constexpr std::uint32_t kKeep = kSwpNoMove | kSwpNoSize | kSwpNoZOrder | kSwpNoActivate;
  switch (cmd) {
    case kSwHide:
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
      if (!(style(hwnd) & kWsVisible)) set_window_pos(hwnd, 0, 0, 0, 0, 0, kKeep | kSwpShowWindow);
      return true;
    default:  // kSwShow
      if (!(style(hwnd) & kWsVisible)) set_window_pos(hwnd, 0, 0, 0, 0, 0, kKeep | kSwpShowWindow);
      if (!(ex_style(hwnd) & kWsExNoActivate)) set_foreground(hwnd);
      return true;
  }
}

Hwnd Desktop::hit_test_locked(const std::vector<Hwnd>& order, Point p) const {
  for (auto h : order) {
    auto* e = find(h);
    if (!e || !(e->s.style & kWsVisible) || (e->s.style & (kWsMinimize | kWsDisabled)) || e->s.cloaked) continue;
    if ((e->s.ex_style & (kWsExLayered | kWsExTransparent)) == (kWsExLayered | kWsExTransparent)) continue;
    if (!e->s.rect.contains(p)) continue;
    if (e->region && !e->region->contains({p.x - e->s.rect.left, p.y - e->s.rect.top})) continue;
    Hwnd child = hit_test_locked(e->children, p);
    return child ? child : h;
  }
  return 0;
}

Hwnd Desktop::window_from_point(Point p) const {
  std::lock_guard lock(mutex_);
  return hit_test_locked(z_, p);
}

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

// Activation raises the window to the top of its band, tells the old and new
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
      hwnd = e->s.hwnd;
    }
    old = foreground_;
    if (old == hwnd) return true;
    foreground_ = hwnd;
    active_ = hwnd;
    if (hwnd) {
      std::vector<Hwnd> moved;
      auto before = z_;
      place_in_z(*find(hwnd), kHwndTop, moved);
      move_owned_above(*find(hwnd), moved);
      if (z_ != before) events.emplace_back(kEventObjectReorder, hwnd);
    }
  }
  if (old && is_window(old)) {
    send_message(old, kWmNcActivate, 0, 0);
    send_message(old, kWmActivate, kWaInactive, static_cast<LParam>(hwnd));
  }
  if (hwnd) {
    send_message(hwnd, kWmNcActivate, 1, 0);
    send_message(hwnd, kWmActivate, kWaActive, static_cast<LParam>(old));
    if (active_window() == hwnd) set_focus(hwnd);
    events.emplace_back(kEventSystemForeground, hwnd);
  } else {
    set_focus(0);
  }
  fire_events(events);
  notify(hwnd ? hwnd : old);
  return true;
}

Hwnd Desktop::set_active_window(Hwnd hwnd) {
  Hwnd old;
  {
    std::lock_guard lock(mutex_);
    if (hwnd && !find(hwnd)) return 0;
    old = active_;
    if (old == hwnd) return old;
    active_ = hwnd;
    if (!hwnd && foreground_ == old) foreground_ = 0;
    if (hwnd) foreground_ = hwnd;
    if (!hwnd && focus_) {
      auto* f = find(focus_);
      while (f && f->s.parent) f = find(f->s.parent);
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
  if (old && is_window(old)) send_message(old, kWmKillFocus, static_cast<WParam>(hwnd), 0);
  if (hwnd) send_message(hwnd, kWmSetFocus, static_cast<WParam>(old), 0);
  return old;
}

}  // namespace norlet::platform
