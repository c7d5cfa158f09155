// Parents, owners, siblings and window searches.
#include <algorithm>

#include "platform/desktop.h"
#include "platform/desktop_internal.h"

namespace norlet::platform {

// Answers questions about the window tree and changes it in set_parent. A window with a parent is
// listed in that parent's children and one without in z_, both with the topmost first, so searches
// and sibling steps follow the stacking order. Ownership is a separate link that does not affect
// which list holds a window.
Hwnd Desktop::parent(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  return e ? e->s.parent : 0;
}

bool Desktop::set_parent(Hwnd hwnd, Hwnd new_parent) {
  Hwnd old;
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e || (new_parent && !find(new_parent)) || new_parent == hwnd) return false;
    old = e->s.parent;
    if (old) {
      if (auto* p = find(old)) std::erase(p->children, hwnd);
    } else {
      std::erase(z_, hwnd);
    }
    // place_in_z chooses its list by whether the window is top-level, so the parent link and the
    // child style are brought up to date before it runs.
    e->s.parent = new_parent;
    if (new_parent) {
      e->s.style |= kWsChild;
      auto& c = find(new_parent)->children;
      // The new child goes on top of its siblings.
      c.insert(c.begin(), hwnd);
    } else {
      e->s.style &= ~kWsChild;
      std::vector<Hwnd> moved;
      place_in_z(*e, kHwndTop, moved);
    }
  }
  notify_win_event(kEventObjectReorder, hwnd);
  notify(hwnd);
  return true;
}

Hwnd Desktop::ancestor(Hwnd hwnd, int kind) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return 0;
  switch (kind) {
    case kGaParent: return e->s.parent;
    case kGaRoot: {
      while (e->s.parent) e = find(e->s.parent);
      return e->s.hwnd;
    }
    case kGaRootOwner: {
      while (e->s.parent) e = find(e->s.parent);
      while (e->s.owner && find(e->s.owner)) e = find(e->s.owner);
      return e->s.hwnd;
    }
    default: return 0;
  }
}

Hwnd Desktop::get_window(Hwnd hwnd, int relation) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return 0;
  if (relation == kGwOwner) return e->s.owner;
  if (relation == kGwChild) return e->children.empty() ? 0 : e->children.front();
  // The remaining relations walk the list the window itself stands in: its parent's children or
  // the top-level order.
  auto* sib = siblings_of(*e);
  if (!sib || sib->empty()) return 0;
  switch (relation) {
    case kGwHwndFirst: return sib->front();
    case kGwHwndLast: return sib->back();
    case kGwHwndNext:
    case kGwHwndPrev: {
      auto it = std::find(sib->begin(), sib->end(), hwnd);
      if (it == sib->end()) return 0;
      // Previous means nearer the top. The walk does not wrap, so both ends give 0.
      if (relation == kGwHwndPrev) return it == sib->begin() ? 0 : *std::prev(it);
      auto n = std::next(it);
      return n == sib->end() ? 0 : *n;
    }
    default: return 0;
  }
}

std::vector<Hwnd> Desktop::children(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  return e ? e->children : std::vector<Hwnd>{};
}

Hwnd Desktop::find_window(const std::string& cls, const std::optional<std::string>& title) const {
  std::lock_guard lock(mutex_);
  for (auto h : z_) {
    auto* e = find(h);
    // A missing title matches any window of the class, while an empty one matches only windows
    // whose title is empty.
    if (e && e->s.class_name == cls && (!title || e->s.title == *title)) return h;
  }
  return 0;
}

Hwnd Desktop::find_window_ex(Hwnd parent, Hwnd child_after, const std::string& cls,
                             const std::optional<std::string>& title) const {
  std::lock_guard lock(mutex_);
  const std::vector<Hwnd>* list = &z_;
  if (parent) {
    auto* p = find(parent);
    if (!p) return 0;
    list = &p->children;
  }
  auto it = list->begin();
  if (child_after) {
    it = std::find(list->begin(), list->end(), child_after);
    // A start window that is not in this list ends the search with 0 instead of starting again at
    // the top.
    if (it == list->end()) return 0;
    ++it;
  }
  for (; it != list->end(); ++it) {
    auto* e = find(*it);
    if (e && e->s.class_name == cls && (!title || e->s.title == *title)) return *it;
  }
  return 0;
}

}  // namespace norlet::platform
