// Z-order, positions and hit testing.
#include <algorithm>

#include "platform/desktop.h"
#include "platform/desktop_internal.h"

namespace norlet::platform {

namespace {
// Maintains the stacking order, applies moves and size changes, and finds the window under a
// point. z_ lists the top-level windows from top to bottom with the topmost band first, and each
// parent keeps its children in the same direction. set_window_pos is the central path: it asks the
// window, changes the state under the lock through place_in_z and move_owned_above, then sends
// messages, fires events and settles activation after the lock is released. Hit testing walks the
// same lists from the front.
bool topmost(const WindowState& s) { return s.ex_style & kWsExTopmost; }
}  // namespace

// The band rules: HWND_TOPMOST joins the band at its top; HWND_NOTOPMOST
// leaves it for the top of the normal windows and does nothing to a window
// that is not topmost; HWND_BOTTOM leaves it for the very bottom, above the
// desktop windows that lie there. A normal
// window put after a topmost one lands at the top of the normal windows, and
// a topmost window put after a normal one loses the band.
void Desktop::place_in_z(Entry& e, Hwnd after, std::vector<Hwnd>& moved) {
  if (!is_top_level(e)) {
    // Children have no bands: both topmost values mean the front of the sibling list, and so does
    // a sibling that is not found.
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
  // This finds the first window that is not topmost. In the order T1, T2, N1 it points at N1, so
  // inserting there gives T1, T2, new, N1.
  auto band_end = [&] {
    return std::find_if(z_.begin(), z_.end(), [&](Hwnd h) {
      auto* w = find(h);
      return !(w && topmost(w->s));
    });
  };
  // This return comes before the window is taken out of z_, so the order and the moved list stay
  // untouched.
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
    auto at = z_.end();
    // The search goes up from the end past the desktop windows and stops below the lowest other
    // window. A desktop window skips it and goes to the very end.
    if (!e.desktop_layer) {
      while (at != z_.begin()) {
        auto* below = find(*std::prev(at));
        if (!below || !below->desktop_layer) break;
        --at;
      }
    }
    z_.insert(at, hwnd);
  } else {
    auto it = std::find(z_.begin(), z_.end(), after);
    auto* a = find(after);
    // An unknown neighbour is treated like kHwndTop, so the window is not lost from z_ after being
    // taken out above.
    if (it == z_.end() || !a) {
      z_.insert(topmost(e.s) ? z_.begin() : band_end(), hwnd);
    } else if (topmost(a->s) && !topmost(e.s)) {
      z_.insert(band_end(), hwnd);
    } else {
      // The style follows the new place, which keeps the topmost windows together at the front of
      // the list.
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
  // The owned windows are taken out first and the owner located afterwards, because erasing from
  // the vector shifts its position.
  for (auto h : owned) std::erase(z_, h);
  auto it = std::find(z_.begin(), z_.end(), e.s.hwnd);
  for (auto h : owned) {
    auto* w = find(h);
    // Owned windows of a topmost owner join the band with it, since they would otherwise be normal
    // windows standing inside it.
    if (topmost(e.s)) w->s.ex_style |= kWsExTopmost;
    // Inserting can invalidate iterators, so the one returned is used for the next window.
    it = z_.insert(it, h);
    moved.push_back(h);
  }
}

bool Desktop::visible_locked(const Entry& e) const {
  const Entry* w = &e;
  while (w) {
    // One hidden ancestor is enough to make the window invisible, even if its own style says
    // visible.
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
      // A minimized window gets an empty client area at its corner, and its procedure is not
      // asked.
      e->s.client = {e->s.rect.left, e->s.rect.top, e->s.rect.left, e->s.rect.top};
      return;
    }
    params.rgrc[0] = e->s.rect;
  }
  // The procedure shrinks the window rectangle in params to the client area. The window is looked
  // up again afterwards in case it is gone.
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
    // From here on the record's flags count, not the argument, so a procedure can cancel a move or
    // a size change in kWmWindowPosChanging.
    std::uint32_t f = rec.flags;
    if (!(f & kSwpNoMove) && (rec.x != r.left || rec.y != r.top)) {
      int dx = rec.x - r.left, dy = rec.y - r.top;
      r = {rec.x, rec.y, rec.x + r.width(), rec.y + r.height()};
      // The client area moves by the same distance, because a plain move does not recompute it
      // below.
      e->s.client = {e->s.client.left + dx, e->s.client.top + dy, e->s.client.right + dx, e->s.client.bottom + dy};
      // Children move with their parent, in screen coordinates.
      std::vector<Hwnd> stack(e->children);
      // The stack reaches all descendants, not just direct children, since each one stores its own
      // screen rectangle.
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
      // A negative size becomes 0, so right and bottom do not pass left and top.
      r.right = r.left + std::max(0, rec.cx);
      r.bottom = r.top + std::max(0, rec.cy);
      sized = true;
    }
    if (!(f & kSwpNoZOrder)) {
      std::vector<Hwnd> moved;
      auto before = z_;
      place_in_z(*e, rec.insert_after, moved);
      if (!(f & kSwpNoOwnerZOrder)) move_owned_above(*e, moved);
      // The comparison sees only top-level windows; a child's new place is in its parent's list,
      // so for a child the event is sent without comparing.
      if (z_ != before || !is_top_level(*e)) events.emplace_back(kEventObjectReorder, hwnd);
    }
    if ((f & kSwpShowWindow) && !(e->s.style & kWsVisible)) {
      e->s.style |= kWsVisible;
      events.emplace_back(kEventObjectShow, hwnd);
    }
    if ((f & kSwpHideWindow) && (e->s.style & kWsVisible)) {
      e->s.style &= ~kWsVisible;
      events.emplace_back(kEventObjectHide, hwnd);
      // The foreground is cleared here, and activate_next picks a successor at the end, after the
      // window has received its messages.
      if (foreground_ == hwnd) foreground_ = 0, active_ = 0, lost_foreground = true;
      if (focus_ == hwnd) focus_ = 0;
    }
    if (moved_pos || sized) events.emplace_back(kEventObjectLocationChange, hwnd);
    // Activation is decided while the lock is held but carried out after the messages and events
    // below. It needs a visible window, so a hidden one that is only moved does not take the
    // foreground.
    activate_it = !(f & kSwpNoActivate) && is_top_level(*e) && visible_locked(*e) &&
                  !(e->s.ex_style & kWsExNoActivate) && foreground_ != hwnd;
  }
  // The client area must be current before the messages below, as the move and size messages
  // report it.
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
  if (lost_foreground) activate_next(hwnd);
  notify(hwnd);
  return true;
}

Hwnd Desktop::hit_test_locked(const std::vector<Hwnd>& order, Point p) const {
  for (auto h : order) {
    auto* e = find(h);
    // Skipped windows do not block the search: a point over a disabled window goes to whatever
    // lies behind it.
    if (!e || !(e->s.style & kWsVisible) || (e->s.style & (kWsMinimize | kWsDisabled)) || e->s.cloaked) continue;
    // Both styles are needed to let the point through; a window with just one of them is still
    // hit.
    if ((e->s.ex_style & (kWsExLayered | kWsExTransparent)) == (kWsExLayered | kWsExTransparent)) continue;
    if (!e->s.rect.contains(p)) continue;
    // The region is relative to the window's corner, so a point at 110,60 in a window at 100,50 is
    // tested as 10,10.
    if (e->region && !e->region->contains({p.x - e->s.rect.left, p.y - e->s.rect.top})) continue;
    // Children are searched only once the parent contains the point, so a part of a child outside
    // its parent is not hit.
    Hwnd child = hit_test_locked(e->children, p);
    return child ? child : h;
  }
  return 0;
}

Hwnd Desktop::window_from_point(Point p) const {
  std::lock_guard lock(mutex_);
  return hit_test_locked(z_, p);
}

}  // namespace norlet::platform

namespace norlet::platform {

void Desktop::set_desktop_layer(Hwnd hwnd, bool on) {
  std::lock_guard lock(mutex_);
  // Only the flag changes here. The window keeps its place until place_in_z next moves it, and
  // set_foreground no longer raises it.
  if (auto* e = find(hwnd)) e->desktop_layer = on;
}

bool Desktop::desktop_layer(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  return e && e->desktop_layer;
}

}  // namespace norlet::platform
