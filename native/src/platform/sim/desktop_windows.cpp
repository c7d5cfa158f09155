/*
 * Builds a shell on the desktop model and plays its part: the desktop window with its nested icon
 * view, a taskbar per monitor, and other programs' windows on request. Construction creates
 * parents before children and ties the icon view's procedure and Win+D to this object. The icon
 * view answers item queries from icons_ and logs mouse messages. show_desktop alternates between
 * taking windows away and bringing them back; shown_, taken_ and restore_foreground_ carry the
 * state from one press to the next.
 */
#include "platform/sim/desktop_windows.h"

#include <algorithm>

namespace norlet::platform::sim {

namespace {
// Returns the smallest rectangle around the monitors: one spanning x 0 to 1920 and one spanning
// -1280 to 0 give -1280 to 1920. Without monitors the result is a default Rect.
Rect virtual_screen(const std::vector<Monitor>& ms) {
  if (ms.empty()) return {};
  Rect r = ms.front().rect;
  for (auto& m : ms) {
    r.left = std::min(r.left, m.rect.left);
    r.top = std::min(r.top, m.rect.top);
    r.right = std::max(r.right, m.rect.right);
    r.bottom = std::max(r.bottom, m.rect.bottom);
  }
  return r;
}
// For calls that change only the z-order or visibility; the zero position and size passed along
// are then ignored.
constexpr std::uint32_t kKeepPlace = kSwpNoMove | kSwpNoSize | kSwpNoActivate;
}  // namespace

DesktopWindows::DesktopWindows(Desktop& d) : d_(d), thread_(kShellPid * 4) {
  d_.add_process(kShellPid, "explorer.exe");
  d_.add_process(kImeHostPid, "TextInputHost.exe");
  auto monitors = d_.monitors();
  Rect screen = virtual_screen(monitors);

  // One record is reused for the windows below, so a field keeps its last value until a block sets
  // it again.
  CreateParams p;
  p.process_id = kShellPid;
  p.thread_id = thread_;
  p.class_name = kClassProgman;
  p.title = "Program Manager";
  p.style = kWsPopup | kWsClipChildren | kWsVisible;
  p.ex_style = kWsExToolWindow;
  p.rect = screen;
  progman_ = d_.create_window(p);
  d_.set_desktop_layer(progman_, true);
  d_.set_window_pos(progman_, kHwndBottom, 0, 0, 0, 0, kKeepPlace);

  p.class_name = kClassDefView;
  p.title = "";
  p.style = kWsChild | kWsVisible | kWsClipChildren;
  p.ex_style = 0;
  p.parent = progman_;
  def_view_ = d_.create_window(p);

  // The class carries the double-click style; the procedure belongs to this
  // shell's window, so a second desktop's shell never shares it.
  d_.register_class({kClassListView, nullptr, kCsDblClks});
  p.class_name = kClassListView;
  p.title = "FolderView";
  p.parent = def_view_;
  list_view_ = d_.create_window(p);
  d_.set_window_proc(list_view_, make_wnd_proc([this](Hwnd h, Msg m, WParam w, LParam l) {
    return list_view_proc(h, m, w, l);
  }));

  // The taskbars are top-level, so the parent left over from the list view has to be cleared.
  p.parent = 0;
  p.style = kWsPopup | kWsVisible | kWsClipChildren;
  p.ex_style = kWsExToolWindow | kWsExTopmost;
  for (auto& m : monitors) {
    p.class_name = m.primary ? kClassTray : kClassSecondaryTray;
    p.title = "";
    // The bar fills the strip under the work area: a work bottom of 1040 on a monitor ending at
    // 1080 gives 40 rows.
    p.rect = {m.rect.left, m.work.bottom, m.rect.right, m.rect.bottom};
    // When the work area reaches the bottom edge, a 40-pixel bar is laid over it.
    if (p.rect.empty()) p.rect = {m.rect.left, m.rect.bottom - 40, m.rect.right, m.rect.bottom};
    Hwnd h = d_.create_window(p);
    // Only the first primary monitor's bar becomes taskbar_.
    if (m.primary && !taskbar_) taskbar_ = h;
    else secondary_.push_back(h);
  }
  d_.set_shell_key_handler([this](std::uint32_t mods, int vk) {
    if ((mods & kModWin) && vk == 'D') {
      show_desktop();
      // True claims the key, so Input::key_down does not post it to the focused window.
      return true;
    }
    return false;
  });
}

// The handler captures this, so it must not outlive the object.
DesktopWindows::~DesktopWindows() { d_.set_shell_key_handler(nullptr); }

// Walks up from the icon view, so the answer changes by itself when def_view_ moves from Progman
// to a WorkerW.
Hwnd DesktopWindows::desktop_host() const { return d_.ancestor(list_view_, kGaRoot); }

Hwnd DesktopWindows::host_icons_in_worker_w() {
  // A repeated call creates nothing and answers the existing host.
  if (icons_worker_) return icons_worker_;
  CreateParams p;
  p.process_id = kShellPid;
  p.thread_id = thread_;
  p.class_name = kClassWorkerW;
  p.style = kWsPopup | kWsClipChildren | kWsVisible;
  p.ex_style = kWsExToolWindow;
  p.rect = virtual_screen(d_.monitors());
  wallpaper_worker_ = d_.create_window(p);
  icons_worker_ = d_.create_window(p);
  d_.set_desktop_layer(wallpaper_worker_, true);
  d_.set_desktop_layer(icons_worker_, true);
  // The list view is a child of def_view_ and moves along with it.
  d_.set_parent(def_view_, icons_worker_);
  // Bottom to top: Progman, the wallpaper WorkerW, the WorkerW with the icons.
  for (Hwnd h : {icons_worker_, wallpaper_worker_, progman_}) d_.set_window_pos(h, kHwndBottom, 0, 0, 0, 0, kKeepPlace);
  return icons_worker_;
}

void DesktopWindows::add_icon(const std::string& name, Rect r) {
  std::lock_guard lock(mutex_);
  icons_.push_back({name, r});
}
void DesktopWindows::clear_icons() {
  std::lock_guard lock(mutex_);
  icons_.clear();
}
std::vector<DesktopIcon> DesktopWindows::icons() const {
  std::lock_guard lock(mutex_);
  return icons_;
}
void DesktopWindows::set_icon_spacing(int cx, int cy) {
  std::lock_guard lock(mutex_);
  spacing_cx_ = cx, spacing_cy_ = cy;
}
std::vector<Message> DesktopWindows::list_view_messages() const {
  std::lock_guard lock(mutex_);
  return lv_messages_;
}
int DesktopWindows::pump() { return d_.pump(thread_); }

// Item rectangles are written where lParam points: into this process's own
// memory when the sender is another process (it must have allocated a buffer
// here), or straight through the pointer when the sender shares the process.
void DesktopWindows::set_reported_icon_count(std::optional<long long> count) {
  std::lock_guard lock(mutex_);
  reported_count_ = count;
}

LResult DesktopWindows::list_view_proc(Hwnd hwnd, Msg msg, WParam wp, LParam lp) {
  switch (msg) {
    case kLvmGetItemCount: {
      std::lock_guard lock(mutex_);
      // The override is answered as it stands; item rectangle requests are still checked against
      // the real icons_.
      if (reported_count_) return static_cast<LResult>(*reported_count_);
      return static_cast<LResult>(icons_.size());
    }
    case kLvmGetItemSpacing: {
      std::lock_guard lock(mutex_);
      // Width goes in the low word and height in the high one: 76 and 104 give 0x0068004C.
      return make_lparam(spacing_cx_, spacing_cy_);
    }
    case kLvmGetItemRect: {
      Rect r;
      {
        std::lock_guard lock(mutex_);
        // wParam is the item index and lParam the place for the result. The rectangle is copied
        // under the lock, which is released before the calls into the desktop model.
        if (wp >= icons_.size() || !lp) return 0;
        r = icons_[wp].rect;
      }
      auto [tid, pid] = d_.window_thread_process_id(hwnd);
      (void)tid;
      auto addr = static_cast<std::uintptr_t>(lp);
      if (pid == d_.own_process_id()) {
        *record_of<Rect>(lp) = r;
        return 1;
      }
      Rect in;
      // The contents read here are not used; the read makes an unreadable address answer 0 before
      // anything is written.
      if (!d_.read_own_memory(pid, addr, &in, sizeof in)) return 0;
      return d_.write_own_memory(pid, addr, &r, sizeof r) ? 1 : 0;
    }
    case kWmLButtonDown:
    case kWmLButtonUp:
    case kWmLButtonDblClk:
    case kWmRButtonDown:
    case kWmRButtonUp:
    case kWmMouseMove: {
      std::lock_guard lock(mutex_);
      lv_messages_.push_back({hwnd, msg, wp, lp, 0, {}});
      return 0;
    }
    default: return d_.def_window_proc(hwnd, msg, wp, lp);
  }
}

Hwnd DesktopWindows::open_app(const AppWindow& app) {
  // Each request with pid 0 takes the next number from 6000 up; passing a pid lets several windows
  // share one process.
  std::uint32_t pid = app.pid ? app.pid : next_pid_++;
  d_.add_process(pid, app.class_name + ".exe");
  CreateParams p;
  p.class_name = app.class_name;
  p.title = app.title;
  p.style = kWsOverlappedWindow | kWsClipChildren;
  p.rect = app.rect;
  p.process_id = pid;
  p.thread_id = pid * 4;
  if (app.kind == AppKind::Tool) p.ex_style |= kWsExToolWindow;
  if (app.kind == AppKind::Topmost) p.ex_style |= kWsExTopmost;
  // Done before the window exists, so the desktop host is already back at the bottom when it
  // appears. An app opened without activation leaves the desktop shown.
  if (app.activate) leave_shown_desktop();
  Hwnd h = d_.create_window(p);
  if (app.kind == AppKind::Maximized) {
    d_.show_window(h, kSwShowMaximized);
    // Showing a window maximized also activates it, so the foreground is cleared again for an app
    // that should not have it.
    if (!app.activate) d_.set_foreground(0);
  } else {
    d_.show_window(h, app.activate ? kSwShow : kSwShowNa);
  }
  return h;
}

Hwnd DesktopWindows::open_dialog(Hwnd owner, Rect rect, const std::string& title, std::uint32_t pid) {
  CreateParams p;
  p.class_name = kClassDialog;
  p.title = title;
  p.style = kWsPopup | kWsCaption | kWsSysMenu;
  p.rect = rect;
  p.owner = owner;
  // An explicit pid wins, then the owner's process, then this process.
  p.process_id = pid ? pid : (owner ? d_.window_thread_process_id(owner).second : d_.own_process_id());
  Hwnd h = d_.create_window(p);
  d_.show_window(h, kSwShow);
  return h;
}

Hwnd DesktopWindows::open_ime_window(Rect rect, const std::string& class_name, bool foreground) {
  CreateParams p;
  p.class_name = class_name;
  p.style = kWsPopup;
  p.ex_style = kWsExToolWindow | kWsExTopmost | kWsExNoActivate;
  p.rect = rect;
  p.process_id = kImeHostPid;
  p.thread_id = kImeHostPid * 4;
  Hwnd h = d_.create_window(p);
  d_.show_window(h, kSwShowNa);
  // kSwShowNa shows the window without activating it, so taking the foreground needs this separate
  // call.
  if (foreground) d_.set_foreground(h);
  return h;
}

Hwnd DesktopWindows::open_tray_overflow(Rect rect, const std::string& class_name) {
  CreateParams p;
  p.class_name = class_name;
  p.style = kWsPopup;
  p.ex_style = kWsExToolWindow | kWsExTopmost;
  p.rect = rect;
  p.process_id = kShellPid;
  p.thread_id = thread_;
  Hwnd h = d_.create_window(p);
  d_.show_window(h, kSwShowNa);
  d_.set_foreground(h);
  return h;
}

// The taskbar belongs to the shell's process, so clicking it does not make the next show_desktop
// call treat the shown desktop as ended.
void DesktopWindows::click_taskbar() { d_.set_foreground(taskbar_); }

// The shown desktop is lifted into the topmost band, under the taskbars, as
// the real shell does: a plain raise of another window to the top of the
// normal windows stays below it, only a topmost one passes it.
void DesktopWindows::lift_desktop_host(Hwnd host) {
  d_.set_window_pos(host, kHwndTopmost, 0, 0, 0, 0, kKeepPlace);
  Hwnd lowest_bar = 0;
  // The walk runs from top to bottom, so the last match is the lowest taskbar.
  for (Hwnd h : d_.z_order()) {
    if (h == taskbar_ || std::find(secondary_.begin(), secondary_.end(), h) != secondary_.end()) lowest_bar = h;
  }
  // Passing a window as the insert position puts the host directly beneath it.
  if (lowest_bar) d_.set_window_pos(host, lowest_bar, 0, 0, 0, 0, kKeepPlace);
}

void DesktopWindows::lower_desktop_host(Hwnd host) {
  // Each window sent to the bottom lands under those sent before it, so the calls in this order
  // leave the host above the wallpaper and Progman lowest.
  d_.set_window_pos(host, kHwndBottom, 0, 0, 0, 0, kKeepPlace);
  if (host != progman_) {
    // The wallpaper and Progman stay below the icon host.
    d_.set_window_pos(wallpaper_worker_, kHwndBottom, 0, 0, 0, 0, kKeepPlace);
    d_.set_window_pos(progman_, kHwndBottom, 0, 0, 0, 0, kKeepPlace);
  }
}

// An application that takes the foreground ends the shown desktop: the host
// goes back to the bottom, what was minimized stays so.
void DesktopWindows::leave_shown_desktop() {
  if (!shown_) return;
  lower_desktop_host(desktop_host());
  taken_.clear();
  shown_ = false;
}

void DesktopWindows::show_desktop() {
  Hwnd host = desktop_host();
  Hwnd fg = d_.foreground();
  // Activating anything but the shell ends a shown desktop; the next press
  // starts over.
  if (shown_ && fg && d_.window_thread_process_id(fg).second != kShellPid) leave_shown_desktop();
  if (!shown_) {
    // Saved before the shell takes the foreground; read later, it would name the desktop itself.
    restore_foreground_ = fg;
    taken_.clear();
    // The shell takes the foreground first, so minimizing the windows hands
    // the activation to nobody else on the way.
    d_.set_foreground(host);
    for (auto& s : d_.top_level_snapshot()) {
      // Windows already hidden, minimized or cloaked are skipped, so the second press does not
      // bring up something the first one never took away.
      if (system_pids_.count(s.process_id) || !(s.style & kWsVisible) || (s.style & kWsMinimize) || s.cloaked) {
        continue;
      }
      // A tool window has no taskbar button unless kWsExAppWindow forces one. Owned windows are
      // hidden rather than minimized, button or not.
      bool has_button = !(s.ex_style & kWsExToolWindow) || (s.ex_style & kWsExAppWindow);
      if (has_button && !s.owner) {
        d_.send_message(s.hwnd, kWmSysCommand, kScMinimize, 0);
      } else {
        d_.set_window_pos(s.hwnd, 0, 0, 0, 0, 0, kKeepPlace | kSwpNoZOrder | kSwpHideWindow);
      }
      // Looks at the outcome, not the request: a window whose procedure refused is still visible
      // and stays out of taken_.
      if (!d_.is_visible(s.hwnd) || d_.is_iconic(s.hwnd)) taken_.push_back(s.hwnd);
    }
    lift_desktop_host(host);
    // Set again because the window procedures that ran in the loop may have moved the foreground.
    d_.set_foreground(host);
    shown_ = true;
    return;
  }
  lower_desktop_host(host);
  // taken_ is top first, so raising from its end rebuilds the order: A, B, C are raised as C, B, A
  // and A ends on top.
  for (auto it = taken_.rbegin(); it != taken_.rend(); ++it) {
    Hwnd h = *it;
    // A window may have been destroyed between the two presses.
    if (!d_.is_window(h)) continue;
    // A window that came back in the meantime needs no showing and is only raised.
    if (d_.is_iconic(h)) d_.show_window(h, kSwShowNoActivate);
    else if (!d_.is_visible(h)) d_.show_window(h, kSwShowNa);
    d_.set_window_pos(h, kHwndTop, 0, 0, 0, 0, kKeepPlace);
  }
  taken_.clear();
  // If the old foreground window is gone or hidden, the foreground is left as it is.
  if (restore_foreground_ && d_.is_window(restore_foreground_) && d_.is_visible(restore_foreground_)) {
    d_.set_foreground(restore_foreground_);
  }
  shown_ = false;
}

}  // namespace norlet::platform::sim
