// What the window manager does to our windows, told to the model as the
// shell's acts with the same meaning.
#include <algorithm>
#include <cstdio>

#include "framework/app.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_off_screen.h"
#include "framework/gtk/gtk_view.h"

namespace norlet::framework {

using namespace platform;

std::uint64_t GtkBackend::xid_of(const std::string& label) const {
  auto* v = view(label);
  return v && v->gtk_window ? gtk_off_screen::xid_of(v->gtk_window) : 0;
}

std::uint64_t GtkBackend::model_window_of(std::uint64_t xid) const {
  for (const auto& [label, v] : views_) {
    if (v->gtk_window && gtk_off_screen::xid_of(v->gtk_window) == xid) return v->hwnd;
  }
  return 0;
}

namespace {

// The manager's show-desktop key never passes our hooks: they hear a Win+D
// chord, as the shell's key would be heard, and nothing else gets the keys.
void hooks_hear_win_d(Desktop& d) {
  bool win_was_down = d.async_key_state(kVkLWin) < 0;
  d.set_key_down(kVkLWin, true);
  for (bool up : {false, true}) {
    KbdLlInfo info{static_cast<std::uint32_t>('D'), 0, kLlkhfInjected | (up ? kLlkhfUp : 0u), 0, 0};
    (void)d.run_low_level_hooks(kWhKeyboardLl, up ? kWmKeyUp : kWmKeyDown, lparam_of(&info));
  }
  d.set_key_down(kVkLWin, win_was_down);
}

bool foreign(Desktop& d, Hwnd h) { return h && d.window_thread_process_id(h).second != d.own_process_id(); }

}  // namespace

void GtkBackend::manager_shows_desktop(bool shown) {
  auto& d = app_->desktop();
  if (shown) {
    hooks_hear_win_d(d);
  } else {
    // The key that ended it went down while the desktop was in front, whatever
    // the manager activated since.
    Hwnd fg = d.foreground();
    if (fg) d.set_foreground(0);
    hooks_hear_win_d(d);
    if (fg && d.is_window(fg)) d.set_foreground(fg);
  }
  manager_showing_desktop_ = shown;
  if (!shown) {
    for (const auto& [label, v] : views_) {
      if (std::exchange(v->held_through_show_desktop, false)) v->render();
    }
    // As the shell's second press: what it took comes back, without the keyboard.
    for (auto h : std::exchange(taken_by_show_desktop_, {})) {
      if (!d.is_window(h)) continue;
      if (d.is_iconic(h)) d.show_window(h, kSwShowNoActivate);
      else if (!d.is_visible(h)) d.show_window(h, kSwShowNa);
    }
    return;
  }
  taken_by_show_desktop_.clear();
  for (const auto& [label, v] : views_) {
    auto s = d.state(v->hwnd);
    if (!s || !(s->style & kWsVisible) || (s->style & kWsMinimize) || !v->rendered || v->rendered->offscreen) continue;
    // As the shell's first press: a window with a taskbar button is
    // minimised, any other hidden, each through its procedure.
    bool has_button = !(s->ex_style & kWsExToolWindow) || (s->ex_style & kWsExAppWindow);
    if (has_button && !s->owner) {
      d.send_message(v->hwnd, kWmSysCommand, kScMinimize, 0);
    } else {
      d.set_window_pos(v->hwnd, 0, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoZOrder | kSwpNoActivate | kSwpHideWindow);
    }
    if (!d.is_visible(v->hwnd) || d.is_iconic(v->hwnd)) {
      taken_by_show_desktop_.push_back(v->hwnd);
      continue;
    }
    // Refused: the window stays, so the manager's hiding is undone on screen.
    std::fprintf(stderr, "[gtk] %s stays on the shown desktop\n", label.c_str());
    v->keep_through_show_desktop();
  }
  // The desktop holds the foreground now, as the shell's does after its press.
  if (foreign(d, d.foreground())) d.set_foreground(0);
}

void GtkView::keep_through_show_desktop() {
  held_through_show_desktop = true;
  render();
}

}  // namespace norlet::framework
