/*
 * Holds the window table of an in-process desktop model and the basic operations on it: creation,
 * destruction, styles, properties, coordinates and z-order snapshots. Queries look up an entry
 * under mutex_ and return copies, with nullopt, zero or false for an unknown handle. Operations
 * that send messages change state in short locked spans and run window procedures between them, so
 * they look the handle up again after each gap. The observer is told last, once the new state is
 * in place.
 */
#include "platform/desktop.h"

#include <algorithm>
#include <utility>
#include <unistd.h>

#include "platform/desktop_internal.h"

namespace norlet::platform {

// Each call makes a new identity, even for the same function, so keep the returned pointer if it
// is to be compared later.
WndProc make_wnd_proc(WndProcFn fn) { return std::make_shared<const WndProcFn>(std::move(fn)); }

std::uint32_t current_thread_id() {
  static std::atomic<std::uint32_t> next{0x1000};
  // Initialised on a thread's first call and then fixed: the first thread to ask gets 0x1000, the
  // next 0x1004.
  thread_local std::uint32_t id = next.fetch_add(4);
  return id;
}

Desktop::Desktop(std::shared_ptr<Clock> clock) : clock_(std::move(clock)), own_pid_(static_cast<std::uint32_t>(::getpid())) {
  // The work area is 1040 high on a 1080 screen, which leaves a 40-pixel strip at the bottom.
  monitors_.push_back({{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true});
  clock_listener_ = std::make_shared<std::function<void()>>([this] { wake(); });
  clock_->on_advance(clock_listener_);
}

// Defined here because the members hold unique_ptrs to nested types that the public header only
// declares; destroying them needs the complete types.
Desktop::~Desktop() = default;

std::shared_ptr<Clock> Desktop::clock_ptr() const {
  std::lock_guard lock(mutex_);
  // The copied shared_ptr keeps the clock alive for the caller even if set_clock replaces it
  // meanwhile.
  return clock_;
}

void Desktop::set_clock(std::shared_ptr<Clock> clock) {
  {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
    clock_listener_ = std::make_shared<std::function<void()>>([this] { wake(); });
    clock_->on_advance(clock_listener_);
    // Due times of the old clock mean nothing on the new one, so each timer restarts with a full
    // period: with period 500 and a new clock at 2000 it is due at 2500.
    for (auto& [key, t] : timers_) t.due = clock_->now_ms() + t.period;
  }
  wake();
}

// The caller must hold mutex_, and the pointer is good only until the window is erased. After
// releasing the lock, look the handle up again instead of keeping the pointer.
Desktop::Entry* Desktop::find(Hwnd hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}
const Desktop::Entry* Desktop::find(Hwnd hwnd) const {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

// A window counts as a child only with both the child style and a parent; with just one of them it
// is ordered in z_.
bool Desktop::is_top_level(const Entry& e) const { return !(e.s.style & kWsChild) || !e.s.parent; }

std::vector<Hwnd>& Desktop::siblings_of(const Entry& e) {
  if (is_top_level(e)) return z_;
  // The parent must still be in windows_, as its entry is used unchecked; the const overload
  // returns null instead.
  return find(e.s.parent)->children;
}
const std::vector<Hwnd>* Desktop::siblings_of(const Entry& e) const {
  if (is_top_level(e)) return &z_;
  auto* p = find(e.s.parent);
  return p ? &p->children : nullptr;
}

void Desktop::set_observer(DesktopObserver observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void Desktop::notify(Hwnd hwnd) {
  DesktopObserver observer;
  {
    std::lock_guard lock(mutex_);
    // Copied so that the call runs without the lock; the observer may then query the desktop or
    // even replace itself.
    observer = observer_;
  }
  if (observer) observer(hwnd);
}

bool Desktop::register_class(const WndClass& cls) {
  std::lock_guard lock(mutex_);
  // emplace keeps an existing entry, so registering a name twice returns false and the first class
  // stays.
  return classes_.emplace(cls.name, cls).second;
}

std::uint32_t Desktop::class_style(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = classes_.find(name);
  return it == classes_.end() ? 0 : it->second.style;
}

// Enters the window in the tables first, so its procedure can already use the handle during the
// creation messages. Returns 0 for a child without a valid parent, when kWmNcCreate answers 0, or
// when kWmCreate answers -1; the last two undo the creation through destroy_window, which sends
// the destroy messages too.
Hwnd Desktop::create_window(const CreateParams& p) {
  Hwnd hwnd;
  WndProc proc;
  {
    std::lock_guard lock(mutex_);
    Hwnd parent = 0, owner = p.owner;
    if (p.parent && find(p.parent)) {
      if (p.style & kWsChild) parent = p.parent;
      else if (!owner) owner = p.parent;  // a top-level window's "parent" is its owner
    }
    if (p.style & kWsChild && !parent) return 0;
    hwnd = next_;
    next_ += 4;
    auto e = std::make_unique<Entry>();
    e->s.hwnd = hwnd;
    e->s.class_name = p.class_name;
    e->s.title = p.title;
    // The window starts hidden whatever was asked for; the visible style is honoured at the end
    // through set_window_pos, after the procedure has accepted the creation.
    e->s.style = p.style & ~kWsVisible;
    e->s.ex_style = p.ex_style;
    e->s.rect = p.rect;
    // Provisional: the client area equals the whole window until recompute_client runs after
    // kWmNcCreate.
    e->s.client = p.rect;
    e->s.owner = owner;
    e->s.parent = parent;
    e->s.process_id = p.process_id ? p.process_id : own_pid_;
    e->s.thread_id = p.thread_id ? p.thread_id : current_thread_id();
    e->normal = p.rect;
    if ((p.style & kWsThickFrame) && !(p.style & (kWsChild | kWsPopup))) e->inset = {7, 0, 7, 7};
    auto cls = classes_.find(p.class_name);
    if (cls != classes_.end()) e->proc = cls->second.proc;
    proc = e->proc;
    auto& entry = *e;
    windows_.emplace(hwnd, std::move(e));
    if (parent) {
      // A new child goes to the front, which is the top of its siblings.
      find(parent)->children.insert(find(parent)->children.begin(), hwnd);
    } else {
      std::vector<Hwnd> moved;
      place_in_z(entry, (p.ex_style & kWsExTopmost) ? kHwndTopmost : kHwndTop, moved);
    }
  }
  // Carries the parent and owner as requested, not as resolved above. It lives on this stack
  // frame, so a procedure may use the pointer only while handling the message.
  CreateStruct cs{p.create_param, p.parent, p.owner, p.rect.left, p.rect.top, p.rect.width(), p.rect.height(),
                  p.style, p.ex_style, p.title, p.class_name};
  if (!send_message(hwnd, kWmNcCreate, 0, lparam_of(&cs))) {
    destroy_window(hwnd);
    return 0;
  }
  recompute_client(hwnd);
  if (send_message(hwnd, kWmCreate, 0, lparam_of(&cs)) == -1) {
    destroy_window(hwnd);
    return 0;
  }
  notify_win_event(kEventObjectCreate, hwnd);
  if (p.style & kWsVisible) {
    set_window_pos(hwnd, 0, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoZOrder | kSwpNoActivate | kSwpShowWindow);
  }
  notify(hwnd);
  return hwnd;
}

// Only collects handles and removes nothing. Children come first, then owned windows, then the
// window itself: A with child C and owned window O gives C, O, A.
void Desktop::destroy_locked(Hwnd hwnd, std::vector<Hwnd>& gone) {
  auto* e = find(hwnd);
  if (!e) return;
  for (auto child : std::vector<Hwnd>(e->children)) destroy_locked(child, gone);
  // Owned windows go with their owner.
  std::vector<Hwnd> owned;
  for (auto& [h, w] : windows_)
    if (w->s.owner == hwnd) owned.push_back(h);
  for (auto h : owned) destroy_locked(h, gone);
  gone.push_back(hwnd);
}

bool Desktop::destroy_window(Hwnd hwnd) {
  std::vector<Hwnd> gone;
  {
    std::lock_guard lock(mutex_);
    if (!find(hwnd)) return false;
    destroy_locked(hwnd, gone);
  }
  // Every window is still in the tables here, so procedures can query their own state and their
  // parent while handling the messages.
  for (auto h : gone) {
    send_message(h, kWmDestroy, 0, 0);
    send_message(h, kWmNcDestroy, 0, 0);
  }
  bool lost_foreground = false;
  {
    std::lock_guard lock(mutex_);
    for (auto h : gone) {
      auto* e = find(h);
      // A procedure may have destroyed this window itself during the messages above.
      if (!e) continue;
      if (e->s.parent) {
        if (auto* p = find(e->s.parent)) std::erase(p->children, h);
      }
      std::erase(z_, h);
      std::erase_if(timers_, [&](auto& kv) { return kv.first.first == h; });
      std::erase_if(hot_keys_, [&](auto& k) { return k.hwnd == h; });
      if (foreground_ == h) foreground_ = 0, lost_foreground = true;
      if (active_ == h) active_ = 0;
      if (focus_ == h) focus_ = 0;
      windows_.erase(h);
    }
  }
  // Sent after the erase, so a listener that asks is_window about the handle gets false.
  for (auto h : gone) notify_win_event(kEventObjectDestroy, h);
  if (lost_foreground) {
    activate_next(0);
  }
  for (auto h : gone) notify(h);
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

std::optional<std::string> Desktop::class_name(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return std::nullopt;
  return e->s.class_name;
}

std::optional<std::string> Desktop::window_text(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return std::nullopt;
  return e->s.title;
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

std::pair<std::uint32_t, std::uint32_t> Desktop::window_thread_process_id(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return {0, 0};
  return {e->s.thread_id, e->s.process_id};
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

bool Desktop::set_style_value(Hwnd hwnd, int index, std::uint32_t value) {
  StyleStruct ss;
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return false;
    ss.old_style = index == kGwlStyle ? e->s.style : e->s.ex_style;
    ss.new_style = value;
  }
  // The procedure receives the address of ss and may rewrite new_style; what it leaves there is
  // what gets stored. The cast through intptr_t keeps a negative index sign-extended.
  send_message(hwnd, kWmStyleChanging, static_cast<WParam>(static_cast<std::intptr_t>(index)), lparam_of(&ss));
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return false;
    if (index == kGwlStyle) {
      // Visibility and the minimized and maximized states belong to the show
      // machinery; only their bits follow here.
      e->s.style = ss.new_style;
    } else {
      // The topmost bit is taken from the current style and the rest from the new value, so a
      // request that drops or adds it leaves the window in its z-order band.
      e->s.ex_style = (ss.new_style & ~kWsExTopmost) | (e->s.ex_style & kWsExTopmost);
    }
  }
  send_message(hwnd, kWmStyleChanged, static_cast<WParam>(static_cast<std::intptr_t>(index)), lparam_of(&ss));
  notify(hwnd);
  return true;
}

bool Desktop::set_style(Hwnd hwnd, std::uint32_t value) { return set_style_value(hwnd, kGwlStyle, value); }
bool Desktop::set_ex_style(Hwnd hwnd, std::uint32_t value) { return set_style_value(hwnd, kGwlExStyle, value); }

std::intptr_t Desktop::user_data(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  return e ? e->user_data : 0;
}

// A result of 0 can mean a previous value of 0 or an unknown window.
std::intptr_t Desktop::set_user_data(Hwnd hwnd, std::intptr_t value) {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return 0;
  return std::exchange(e->user_data, value);
}

bool Desktop::set_prop(Hwnd hwnd, const std::string& name, std::intptr_t value) {
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return false;
    auto [it, added] = e->s.props.try_emplace(name, value);
    // Storing the same value again succeeds without waking the observer.
    if (!added && it->second == value) return true;
    it->second = value;
  }
  // A renderer shows some properties (desk level, hidden rendering).
  notify(hwnd);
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

std::optional<Rect> Desktop::window_rect(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return std::nullopt;
  return e->s.rect;
}

std::optional<Rect> Desktop::client_rect(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return std::nullopt;
  return Rect{0, 0, e->s.client.width(), e->s.client.height()};
}

std::optional<Point> Desktop::client_to_screen(Hwnd hwnd, Point p) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return std::nullopt;
  return Point{p.x + e->s.client.left, p.y + e->s.client.top};
}

std::optional<Point> Desktop::screen_to_client(Hwnd hwnd, Point p) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return std::nullopt;
  return Point{p.x - e->s.client.left, p.y - e->s.client.top};
}

// Goes through screen coordinates. With client origins (100, 50) and (30, 20), point (5, 5)
// becomes (105, 55) and then (75, 35). Both helpers take mutex_ themselves, and it is not
// recursive, so it must not be held here.
std::optional<Point> Desktop::map_window_points(Hwnd from, Hwnd to, Point p) const {
  auto screen = from ? client_to_screen(from, p) : std::optional<Point>(p);
  if (!screen) return std::nullopt;
  return to ? screen_to_client(to, *screen) : screen;
}

// Nothing is painted: the flags are ignored and the request is only counted for redraw_count.
bool Desktop::redraw_window(Hwnd hwnd, std::uint32_t) {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return false;
  ++e->redraws;
  return true;
}

int Desktop::redraw_count(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  return e ? e->redraws : 0;
}

std::vector<Hwnd> Desktop::z_order() const {
  std::lock_guard lock(mutex_);
  return z_;
}

std::vector<WindowState> Desktop::top_level_snapshot() const {
  std::lock_guard lock(mutex_);
  std::vector<WindowState> out;
  out.reserve(z_.size());
  // Relies on every handle in z_ having an entry in windows_; destroy_window keeps this by erasing
  // from both under one lock.
  for (auto h : z_) out.push_back(find(h)->s);
  return out;
}

}  // namespace norlet::platform
