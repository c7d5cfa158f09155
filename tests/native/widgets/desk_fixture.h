#pragma once
// A desktop on a virtual clock with the simulated shell and a day widget of
// our own process, its procedure installed as the program installs it, and
// the widget code's log lines collected.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/window.h"
#include "core/neighbours.h"
#include "platform/desktop.h"
#include "platform/sim/input.h"
#include "platform/sim/desktop_windows.h"
#include "widgets/day_wnd_proc.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets::testing {

using namespace platform;

struct Lines {
  std::mutex mutex;
  std::vector<std::string> debug, err;
  std::vector<std::string> debug_lines() {
    std::lock_guard lock(mutex);
    return debug;
  }
  int count(const std::string& part) {
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count_if(debug.begin(), debug.end(),
                                           [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }
  void clear() {
    std::lock_guard lock(mutex);
    debug.clear();
    err.clear();
  }
};

inline LogSinks collecting(const std::shared_ptr<Lines>& lines) {
  return {[lines](std::string_view l) {
            std::lock_guard lock(lines->mutex);
            lines->debug.emplace_back(l);
          },
          [lines](std::string_view l) {
            std::lock_guard lock(lines->mutex);
            lines->err.emplace_back(l);
          }};
}

struct DeskFixture {
  explicit DeskFixture(bool with_shell = true) {
    if (with_shell) shell = std::make_unique<sim::DesktopWindows>(d);
  }
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  Desktop d{clock};
  std::unique_ptr<sim::DesktopWindows> shell;
  sim::Input input{d};
  WidgetFlags flags;
  std::shared_ptr<Lines> lines = std::make_shared<Lines>();
  WidgetRuntime rt{d, flags, collecting(lines)};

  // A window of this program, as the framework makes them.
  Hwnd own_window(Rect r, std::uint32_t ex = 0, const std::string& title = "own") {
    CreateParams p;
    p.class_name = framework::kFrameworkWindowClass;
    p.title = title;
    p.style = kWsPopup | kWsThickFrame;
    p.ex_style = ex;
    p.rect = r;
    Hwnd h = d.create_window(p);
    d.show_window(h, kSwShowNa);
    return h;
  }
  // The day widget at desk level with its procedure, as the open installs it.
  Hwnd day(Rect r = {1444, 20, 1912, 1000}) {
    Hwnd h = own_window(r, kWsExToolWindow | kWsExNoActivate | kWsExLayered, "桌面日视图");
    d.set_prop(h, "QuonDeskWidget", 1);
    d.set_window_pos(h, kHwndBottom, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate);
    rt.day_hwnd.store(h);
    rt.day_prev_wndproc.store(d.set_window_proc(h, rt.day_proc));
    return h;
  }
  Hwnd app(Rect r = {100, 100, 900, 700}, sim::AppKind kind = sim::AppKind::Normal) {
    sim::AppWindow a;
    a.rect = r;
    a.kind = kind;
    return shell->open_app(a);
  }
  void tick(Hwnd widget, int times = 1) {
    for (int i = 0; i < times; ++i) d.send_message(widget, kWmTimer, kDayTimerId, 0);
  }
  // Top-level windows from the top, as handles.
  std::vector<Hwnd> order() const { return d.z_order(); }
  bool above(Hwnd a, Hwnd b) const {
    auto z = d.z_order();
    return std::find(z.begin(), z.end(), a) < std::find(z.begin(), z.end(), b);
  }
  bool topmost(Hwnd h) const { return d.ex_style(h) & kWsExTopmost; }
  Hwnd desktop_host() const { return shell->desktop_host(); }
};

}  // namespace norlet::widgets::testing
