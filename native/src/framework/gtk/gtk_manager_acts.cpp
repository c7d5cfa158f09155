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

void GtkBackend::manager_shows_desktop(bool shown) {
  auto& d = app_->desktop();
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
}

void GtkView::keep_through_show_desktop() {
  held_through_show_desktop = true;
  render();
}

}  // namespace norlet::framework
