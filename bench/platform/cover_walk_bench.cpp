// Cost of one widget cover-ratio walk on a 200-window desktop: every
// top-level window examined through the model's calls, then the 10 x 10
// sample grid over the widget. The day widget runs this several times per
// 100 ms tick.
#include <benchmark/benchmark.h>

#include <random>
#include <set>

#include "platform/desktop.h"
#include "platform/sim/desktop_windows.h"
#include "platform/window_classes.h"

namespace {

using namespace norlet::platform;

struct Desk {
  Desktop d{std::make_shared<VirtualClock>()};
  sim::DesktopWindows shell{d};
  Hwnd widget = 0;

  Desk() {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> x(0, 1700), y(0, 900), w(120, 900), h(80, 700), kind(0, 9);
    while (d.z_order().size() < 199) {
      int l = x(rng), t = y(rng);
      sim::AppWindow app;
      app.rect = {l, t, l + w(rng), t + h(rng)};
      int k = kind(rng);
      app.kind = k == 0 ? sim::AppKind::Tool : (k == 1 ? sim::AppKind::Topmost : sim::AppKind::Normal);
      app.activate = false;
      Hwnd hwnd = shell.open_app(app);
      if (k == 2) d.show_window(hwnd, kSwMinimize);
      if (k == 3) d.set_cloaked(hwnd, kDwmCloakedShell);
      if (k == 4) d.set_prop(hwnd, "QuonWidgetPopup", 1);
    }
    CreateParams p;
    p.class_name = "Chrome_WidgetWin_0";
    p.style = kWsPopup | kWsVisible;
    p.ex_style = kWsExToolWindow | kWsExNoActivate;
    p.rect = {1444, 20, 1912, 720};
    widget = d.create_window(p);
    d.set_prop(widget, "QuonDeskWidget", 1);
    d.set_window_pos(widget, kHwndBottom, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate);
  }
};

const std::set<std::string> kOverlays = {"IME", "SoWB_UI", "Progman", "WorkerW", "MSCTFIME UI", "SoWB_Status",
                                         "Sogou_TSF_UI", "Shell_TrayWnd", "CandidateWindow", "CiceroUIWndFrame",
                                         "ShellHandwritingCanvas", "Shell_SecondaryTrayWnd",
                                         "Windows.UI.Core.CoreWindow",
                                         "Microsoft.IME.UIManager.CandidateWindow.Host"};

int cover_walk(Desktop& d, Hwnd widget) {
  auto wr = d.window_rect(widget);
  std::vector<Rect> candidates;
  for (Hwnd h : d.enum_top_level()) {
    if (h == widget || !d.is_visible(h) || d.is_iconic(h)) continue;
    auto cloaked = d.dwm_get_attribute(h, kDwmwaCloaked);
    if (cloaked && *cloaked) continue;
    if (d.get_prop(h, "QuonDeskWidget")) continue;
    auto cls = d.class_name(h);
    if (!cls || kOverlays.count(cls->substr(0, kClassNameBuffer - 1))) continue;
    auto pid = d.window_thread_process_id(h).second;
    bool popup = d.get_prop(h, "QuonWidgetPopup").has_value();
    bool tool = d.ex_style(h) & (kWsExToolWindow | kWsExNoActivate);
    if (pid == d.own_process_id() && !d.is_zoomed(h)) continue;
    if (popup || tool) continue;  // the foreign-only filter
    auto bounds = d.dwm_extended_frame_bounds(h);
    Rect r = bounds ? *bounds : *d.window_rect(h);
    if (!r.empty()) candidates.push_back(r);
  }
  int covered = 0;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) {
      Point p{wr->left + (2 * i + 1) * wr->width() / 20, wr->top + (2 * j + 1) * wr->height() / 20};
      for (auto& r : candidates)
        if (r.contains(p)) {
          ++covered;
          break;
        }
    }
  return covered;
}

void BM_CoverWalk200(benchmark::State& state) {
  Desk desk;
  int covered = 0;
  for (auto _ : state) benchmark::DoNotOptimize(covered = cover_walk(desk.d, desk.widget));
  state.counters["windows"] = static_cast<double>(desk.d.z_order().size());
  state.counters["covered"] = covered;
}
BENCHMARK(BM_CoverWalk200)->Unit(benchmark::kMicrosecond);

void BM_TopLevelSnapshot200(benchmark::State& state) {
  Desk desk;
  for (auto _ : state) benchmark::DoNotOptimize(desk.d.top_level_snapshot());
}
BENCHMARK(BM_TopLevelSnapshot200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
