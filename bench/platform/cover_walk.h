/*
 * Builds a repeatable simulated desktop and counts how much of one window the others cover. Desk
 * fills its desktop through add_foreign_windows and then sends its widget to the bottom, so the
 * others lie above it. cover_walk reduces the top-level windows to rectangles and tests 100 points
 * of the widget against them. It does not compare z-order itself, and the handle passed in must
 * name an existing window, since its rectangle is used unchecked.
 */
#pragma once
// A desktop of foreign windows with one widget at desk level, and the bare
// cover walk over it: every top-level window examined through the model's
// calls, then the 10 x 10 sample grid. Other benchmarks measure against it.
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/sim/desktop_windows.h"
#include "platform/window_classes.h"

namespace norlet::bench {

using namespace norlet::platform;

// Fills a desktop with foreign windows until it holds `count` top-level windows.
inline void add_foreign_windows(Desktop& d, sim::DesktopWindows& shell, std::size_t count) {
  // The fixed seed gives the same windows on each run with the same standard library, which keeps
  // timings comparable.
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> x(0, 1700), y(0, 900), w(120, 900), h(80, 700), kind(0, 9);
  // `count` includes windows already present, so a desktop that holds enough gets no more.
  while (d.z_order().size() < count) {
    int l = x(rng), t = y(rng);
    sim::AppWindow app;
    app.rect = {l, t, l + w(rng), t + h(rng)};
    // One draw from 0 to 9 picks both kind and state: 0 tool, 1 topmost, 2 minimized, 3 cloaked, 4
    // marked as a popup, 5 to 9 plain. cover_walk skips those drawn as 2, 3 or 4.
    int k = kind(rng);
    app.kind = k == 0 ? sim::AppKind::Tool : (k == 1 ? sim::AppKind::Topmost : sim::AppKind::Normal);
    app.activate = false;
    Hwnd hwnd = shell.open_app(app);
    if (k == 2) d.show_window(hwnd, kSwMinimize);
    if (k == 3) d.set_cloaked(hwnd, kDwmCloakedShell);
    if (k == 4) d.set_prop(hwnd, "QuonWidgetPopup", 1);
  }
}

// `shell` refers to `d`, so `d` must stay declared first. The count includes the widget: 200 means
// 199 foreign windows plus one.
struct Desk {
  Desktop d{std::make_shared<VirtualClock>()};
  sim::DesktopWindows shell{d};
  Hwnd widget = 0;

  explicit Desk(std::size_t windows = 200) {
    add_foreign_windows(d, shell, windows - 1);
    CreateParams p;
    p.class_name = "Chrome_WidgetWin_0";
    p.style = kWsPopup | kWsVisible;
    p.ex_style = kWsExToolWindow | kWsExNoActivate;
    p.rect = {1444, 20, 1912, 720};
    widget = d.create_window(p);
    d.set_prop(widget, "QuonDeskWidget", 1);
    // The no-move and no-size flags make the four zeros ignored, so the widget keeps its
    // rectangle.
    d.set_window_pos(widget, kHwndBottom, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate);
  }
};

inline const std::set<std::string> kOverlays = {"IME", "SoWB_UI", "Progman", "WorkerW", "MSCTFIME UI", "SoWB_Status",
                                         "Sogou_TSF_UI", "Shell_TrayWnd", "CandidateWindow", "CiceroUIWndFrame",
                                         "ShellHandwritingCanvas", "Shell_SecondaryTrayWnd",
                                         "Windows.UI.Core.CoreWindow",
                                         "Microsoft.IME.UIManager.CandidateWindow.Host"};

inline int cover_walk(Desktop& d, Hwnd widget) {
  auto wr = d.window_rect(widget);
  std::vector<Rect> candidates;
  for (Hwnd h : d.enum_top_level()) {
    if (h == widget || !d.is_visible(h) || d.is_iconic(h)) continue;
    auto cloaked = d.dwm_get_attribute(h, kDwmwaCloaked);
    // A failed query counts as not cloaked.
    if (cloaked && *cloaked) continue;
    if (d.get_prop(h, "QuonDeskWidget")) continue;
    auto cls = d.class_name(h);
    if (!cls || kOverlays.count(cls->substr(0, kClassNameBuffer - 1))) continue;
    auto pid = d.window_thread_process_id(h).second;
    bool popup = d.get_prop(h, "QuonWidgetPopup").has_value();
    bool tool = d.ex_style(h) & (kWsExToolWindow | kWsExNoActivate);
    // Windows of our own process count only when maximized.
    if (pid == d.own_process_id() && !d.is_zoomed(h)) continue;
    if (popup || tool) continue;  // the foreign-only filter
    auto bounds = d.dwm_extended_frame_bounds(h);
    Rect r = bounds ? *bounds : *d.window_rect(h);
    if (!r.empty()) candidates.push_back(r);
  }
  int covered = 0;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) {
      // Samples the middle of each grid cell: for a width of 468 the offsets run from 23 to 444.
      Point p{wr->left + (2 * i + 1) * wr->width() / 20, wr->top + (2 * j + 1) * wr->height() / 20};
      for (auto& r : candidates)
        if (r.contains(p)) {
          // Stopping at the first hit counts a point once under overlapping windows, so the result
          // stays within 0 to 100.
          ++covered;
          break;
        }
    }
  return covered;
}

}  // namespace norlet::bench
