/*
 * Carries out a window's operations against the desktop model and passes the results to the
 * backend, which renders on the main thread. A state change goes to the model at once, then a
 * posted task syncs the view; scripts and events are posted the same way. Posted tasks hold a
 * shared pointer to the window and check again that it is open when they run. One mutex guards the
 * URL, limits, scripts and listener lists.
 */
#include "framework/window.h"

#include <algorithm>

#include "framework/app.h"

namespace norlet::framework {

using namespace platform;

// The later members read options_, not the moved-from parameter, so options_ must stay declared
// before them in the class.
Window::Window(App& app, WindowOptions options, Hwnd hwnd, std::string token)
    : app_(app), options_(std::move(options)), hwnd_(hwnd), token_(std::move(token)), url_(options_.url),
      init_scripts_(options_.init_scripts),
      limits_{options_.resizable, options_.min_width, options_.min_height} {}

std::string Window::url() const {
  std::lock_guard lock(mutex_);
  return url_;
}

void Window::set_url(std::string url) {
  std::lock_guard lock(mutex_);
  url_ = std::move(url);
}

namespace {
// The backend renders on the main thread; model changes may come from anywhere.
void sync(App& app, const std::shared_ptr<Window>& self) {
  app.post_main([&app, self] {
    if (!self->closed()) app.backend().sync_view(*self);
  });
}
}  // namespace

// Expands to several statements ending in a return, so it has to come last in a body. The view is
// synced only when the operation succeeded, and a closed window never evaluates `expr`.
#define NORLET_WINDOW_OP(expr)                 \
  if (closed_) return false;                   \
  bool done = (expr);                          \
  if (done) sync(app_, shared_from_this());    \
  return done

bool Window::show() { NORLET_WINDOW_OP(app_.desktop().show_window(hwnd_, kSwShow)); }
bool Window::hide() { NORLET_WINDOW_OP(app_.desktop().show_window(hwnd_, kSwHide)); }
bool Window::set_focus() { NORLET_WINDOW_OP(app_.desktop().set_foreground(hwnd_)); }
bool Window::minimize() { NORLET_WINDOW_OP(app_.desktop().show_window(hwnd_, kSwMinimize)); }
bool Window::unminimize() {
  // A window that is not minimized counts as done without a restore, which could otherwise undo
  // its maximized state.
  NORLET_WINDOW_OP(!app_.desktop().is_iconic(hwnd_) || app_.desktop().show_window(hwnd_, kSwRestore));
}
bool Window::maximize() { NORLET_WINDOW_OP(app_.desktop().show_window(hwnd_, kSwShowMaximized)); }
bool Window::unmaximize() {
  NORLET_WINDOW_OP(!app_.desktop().is_zoomed(hwnd_) || app_.desktop().show_window(hwnd_, kSwRestore));
}
bool Window::toggle_maximize() { return is_maximized() ? unmaximize() : maximize(); }
bool Window::set_position(int x, int y) {
  NORLET_WINDOW_OP(app_.desktop().set_window_pos(hwnd_, 0, x, y, 0, 0, kSwpNoSize | kSwpNoZOrder | kSwpNoActivate));
}
bool Window::set_size(int width, int height) {
  NORLET_WINDOW_OP(app_.desktop().set_window_pos(hwnd_, 0, 0, 0, width, height, kSwpNoMove | kSwpNoZOrder | kSwpNoActivate));
}
bool Window::set_always_on_top(bool on) {
  NORLET_WINDOW_OP(app_.desktop().set_window_pos(hwnd_, on ? kHwndTopmost : kHwndNoTopmost, 0, 0, 0, 0,
                                                 kSwpNoMove | kSwpNoSize | kSwpNoActivate));
}
bool Window::set_title(const std::string& title) { NORLET_WINDOW_OP(app_.desktop().set_title(hwnd_, title)); }
bool Window::set_resizable(bool resizable) {
  // Checked here as well as in the macro, so that a closed window's limits stay untouched.
  if (closed_) return false;
  {
    std::lock_guard lock(mutex_);
    limits_.resizable = resizable;
  }
  auto& d = app_.desktop();
  auto style = d.style(hwnd_);
  NORLET_WINDOW_OP(d.set_style(hwnd_, resizable ? style | kWsThickFrame : style & ~kWsThickFrame));
}
bool Window::set_min_size(int width, int height) {
  if (closed_) return false;
  {
    std::lock_guard lock(mutex_);
    limits_.min_width = width;
    limits_.min_height = height;
  }
  // The model holds no minimum size to change here; the check that the window exists gives the
  // macro a result, and its sync lets the backend pick up the new limits.
  NORLET_WINDOW_OP(app_.desktop().is_window(hwnd_));
}
#undef NORLET_WINDOW_OP

Window::SizeLimits Window::size_limits() const {
  std::lock_guard lock(mutex_);
  return limits_;
}

bool Window::close() {
  if (closed_) return false;
  app_.destroy_window(*this);
  return true;
}

bool Window::is_visible() const { return app_.desktop().is_visible(hwnd_); }
bool Window::is_minimized() const { return app_.desktop().is_iconic(hwnd_); }
bool Window::is_maximized() const { return app_.desktop().is_zoomed(hwnd_); }
bool Window::is_focused() const { return app_.desktop().foreground() == hwnd_; }
std::optional<Rect> Window::outer_rect() const { return app_.desktop().window_rect(hwnd_); }
// Takes the outer size and moves the origin to 0,0: an outer rect from 10,20 to 810,620 gives 0,0
// to 800,600.
std::optional<Rect> Window::inner_rect() const {
  auto r = outer_rect();
  if (!r) return std::nullopt;
  return Rect{0, 0, r->width(), r->height()};
}

bool Window::eval(const std::string& js) {
  if (closed_) return false;
  auto self = shared_from_this();
  return app_.post_main([this, self, js] {
    // The window may have closed between the post and this task.
    if (!closed_) app_.backend().eval(*this, js);
  });
}

std::vector<std::string> Window::init_scripts() const {
  std::lock_guard lock(mutex_);
  return init_scripts_;
}

void Window::set_init_script(std::size_t index, std::string source) {
  {
    std::lock_guard lock(mutex_);
    // Indexes may arrive in any order: setting index 2 in an empty list leaves empty scripts at 0
    // and 1.
    if (index >= init_scripts_.size()) init_scripts_.resize(index + 1);
    init_scripts_[index] = std::move(source);
  }
  auto self = shared_from_this();
  app_.post_main([this, self] {
    if (!closed_) app_.backend().replace_init_scripts(*this);
  });
}

void Window::emit(const std::string& event, const Json& payload) {
  // Events no page listener wants are dropped before a task is posted. page_listens() takes the
  // mutex itself, so it must not be held here.
  if (!page_listens(event)) return;
  auto self = shared_from_this();
  app_.post_main([this, self, event, payload] {
    if (!closed_) app_.backend().deliver_event(*this, event, payload);
  });
}

std::uint64_t Window::page_listen(const std::string& event) {
  std::lock_guard lock(mutex_);
  // Page and native listeners draw from the same counter, so an id is never shared between the two
  // lists.
  auto id = next_listen_++;
  page_listeners_.emplace_back(id, event);
  return id;
}

void Window::page_unlisten(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(page_listeners_, [&](const auto& l) { return l.first == id; });
}

bool Window::page_listens(const std::string& event) const {
  std::lock_guard lock(mutex_);
  return std::any_of(page_listeners_.begin(), page_listeners_.end(),
                     [&](const auto& l) { return l.second == event; });
}

std::uint64_t Window::listen_events(EventListener listener) {
  std::lock_guard lock(mutex_);
  auto id = next_listen_++;
  event_listeners_.emplace_back(id, std::move(listener));
  return id;
}

void Window::unlisten_events(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(event_listeners_, [&](const auto& l) { return l.first == id; });
}

void Window::notify_event(WindowEventKind kind, const Json& payload) {
  // Called from a copy, outside the lock, so a listener may add or remove listeners without
  // deadlocking. One removed during the round is still called for this event.
  std::vector<EventListener> listeners;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, l] : event_listeners_) listeners.push_back(l);
  }
  for (auto& l : listeners) l(kind, payload);
}

}  // namespace norlet::framework
