#include "platform/desktop.h"

#include <algorithm>
#include <unistd.h>

namespace norlet::platform {

Desktop::Desktop() : own_pid_(static_cast<std::uint32_t>(::getpid())) {}

Desktop::Entry* Desktop::find(Hwnd hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : &it->second;
}
const Desktop::Entry* Desktop::find(Hwnd hwnd) const {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : &it->second;
}

void Desktop::set_observer(DesktopObserver observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void Desktop::notify(Hwnd hwnd) {
  DesktopObserver observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
  }
  if (observer) observer(hwnd);
}

Hwnd Desktop::create_window(const CreateParams& p) {
  Hwnd hwnd;
  {
    std::lock_guard lock(mutex_);
    hwnd = next_;
    next_ += 4;
    Entry e;
    e.s.hwnd = hwnd;
    e.s.class_name = p.class_name;
    e.s.title = p.title;
    e.s.style = p.style;
    e.s.ex_style = p.ex_style;
    e.s.rect = p.rect;
    e.s.owner = p.owner;
    e.s.parent = p.parent;
    e.s.process_id = p.process_id ? p.process_id : own_pid_;
    e.s.thread_id = p.thread_id;
    windows_.emplace(hwnd, std::move(e));
    if (!(p.style & kWsChild)) place_in_z(hwnd, (p.ex_style & kWsExTopmost) ? kHwndTopmost : kHwndTop);
  }
  notify(hwnd);
  return hwnd;
}

bool Desktop::destroy_window(Hwnd hwnd) {
  {
    std::lock_guard lock(mutex_);
    if (!windows_.erase(hwnd)) return false;
    std::erase(z_, hwnd);
    if (foreground_ == hwnd) foreground_ = 0;
  }
  notify(hwnd);
  return true;
}

bool Desktop::is_window(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  return find(hwnd) != nullptr;
}

std::optional<WindowState> Desktop::state(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return std::nullopt;
  return e->s;
}

// Keeps the topmost band at the front of the list.
void Desktop::place_in_z(Hwnd hwnd, Hwnd after) {
  auto* e = find(hwnd);
  if (!e) return;
  std::erase(z_, hwnd);
  auto band_end = [&] {
    return std::find_if(z_.begin(), z_.end(), [&](Hwnd h) {
      auto* w = find(h);
      return !(w && (w->s.ex_style & kWsExTopmost));
    });
  };
  if (after == kHwndTopmost) {
    e->s.ex_style |= kWsExTopmost;
    z_.insert(z_.begin(), hwnd);
  } else if (after == kHwndNoTopmost) {
    e->s.ex_style &= ~kWsExTopmost;
    z_.insert(band_end(), hwnd);
  } else if (after == kHwndTop) {
    if (e->s.ex_style & kWsExTopmost) z_.insert(z_.begin(), hwnd);
    else z_.insert(band_end(), hwnd);
  } else if (after == kHwndBottom) {
    e->s.ex_style &= ~kWsExTopmost;
    z_.push_back(hwnd);
  } else {
    auto it = std::find(z_.begin(), z_.end(), after);
    if (it == z_.end()) {
      z_.insert(band_end(), hwnd);
      return;
    }
    auto* a = find(after);
    bool after_topmost = a && (a->s.ex_style & kWsExTopmost);
    if (after_topmost) e->s.ex_style |= kWsExTopmost;
    else e->s.ex_style &= ~kWsExTopmost;
    z_.insert(std::next(it), hwnd);
  }
}

bool Desktop::show_window(Hwnd hwnd, int cmd) {
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return false;
    auto& st = e->s.style;
    switch (cmd) {
      case kSwHide: st &= ~kWsVisible; break;
      case kSwShowMinimized: case kSwMinimize: case kSwShowMinNoActive:
        st |= kWsVisible | kWsMinimize; st &= ~kWsMaximize; break;
      case kSwShowMaximized: st |= kWsVisible | kWsMaximize; st &= ~kWsMinimize; break;
      case kSwRestore: case kSwShowNormal:
        st |= kWsVisible; st &= ~(kWsMinimize | kWsMaximize); break;
      default: st |= kWsVisible; break;
    }
    bool activate = cmd == kSwShow || cmd == kSwShowNormal || cmd == kSwShowMaximized || cmd == kSwRestore;
    if (activate && !(e->s.ex_style & kWsExNoActivate)) foreground_ = hwnd;
    if (cmd == kSwHide && foreground_ == hwnd) foreground_ = 0;
  }
  notify(hwnd);
  return true;
}

bool Desktop::set_window_pos(Hwnd hwnd, Hwnd after, int x, int y, int cx, int cy, std::uint32_t flags) {
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return false;
    auto& r = e->s.rect;
    if (!(flags & kSwpNoMove)) {
      int w = r.width(), h = r.height();
      r = {x, y, x + w, y + h};
    }
    if (!(flags & kSwpNoSize)) r.right = r.left + cx, r.bottom = r.top + cy;
    if (!(flags & kSwpNoZOrder) && !(e->s.style & kWsChild)) place_in_z(hwnd, after);
    if (flags & kSwpShowWindow) e->s.style |= kWsVisible;
    if (flags & kSwpHideWindow) e->s.style &= ~kWsVisible;
  }
  notify(hwnd);
  return true;
}

bool Desktop::is_visible(Hwnd hwnd) const { return style(hwnd) & kWsVisible; }
bool Desktop::is_iconic(Hwnd hwnd) const { return style(hwnd) & kWsMinimize; }
bool Desktop::is_zoomed(Hwnd hwnd) const { return style(hwnd) & kWsMaximize; }

std::optional<Rect> Desktop::window_rect(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return std::nullopt;
  return e->s.rect;
}

bool Desktop::set_title(Hwnd hwnd, const std::string& title) {
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return false;
    e->s.title = title;
  }
  notify(hwnd);
  return true;
}

std::uint32_t Desktop::style(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  return e ? e->s.style : 0;
}
std::uint32_t Desktop::ex_style(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  return e ? e->s.ex_style : 0;
}
bool Desktop::set_style(Hwnd hwnd, std::uint32_t value) {
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return false;
    e->s.style = value;
  }
  notify(hwnd);
  return true;
}
bool Desktop::set_ex_style(Hwnd hwnd, std::uint32_t value) {
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return false;
    e->s.ex_style = value;
  }
  notify(hwnd);
  return true;
}

bool Desktop::set_prop(Hwnd hwnd, const std::string& name, std::intptr_t value) {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return false;
  e->s.props[name] = value;
  return true;
}
std::optional<std::intptr_t> Desktop::get_prop(Hwnd hwnd, const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return std::nullopt;
  auto it = e->s.props.find(name);
  if (it == e->s.props.end()) return std::nullopt;
  return it->second;
}
bool Desktop::remove_prop(Hwnd hwnd, const std::string& name) {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  return e && e->s.props.erase(name) > 0;
}

std::vector<Hwnd> Desktop::z_order() const {
  std::lock_guard lock(mutex_);
  return z_;
}
Hwnd Desktop::foreground() const {
  std::lock_guard lock(mutex_);
  return foreground_;
}
bool Desktop::set_foreground(Hwnd hwnd) {
  {
    std::lock_guard lock(mutex_);
    if (hwnd && !find(hwnd)) return false;
    foreground_ = hwnd;
  }
  notify(hwnd);
  return true;
}

}  // namespace norlet::platform
