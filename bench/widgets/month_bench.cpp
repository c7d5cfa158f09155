// The embedded month widget's costs on the simulated desktop: one icon
// refresh through the shell's process memory with 50 and 500 icons under the
// month, as a share of its one-second period, and the CPU that one minute of
// the month's timer and watchdog take beside the day widget's, in one run.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "cover_walk.h"
#include "median_time.h"
#include "widgets/day_wnd_proc.h"
#include "widgets/month_icons.h"
#include "widgets/month_lifecycle.h"
#include "widgets/month_watchdog.h"
#include "widgets/month_wnd_proc.h"
#include "widgets/reconcile.h"
#include "widgets/runtime_state.h"

namespace {

using namespace norlet;
using namespace norlet::platform;

constexpr Rect kMonthRect{764, 20, 1444, 1000};
constexpr int kTicksPerMinute = 600;     // 100 ms timer
constexpr int kPassesPerMinute = 200;    // 300 ms watchdog

// Counts only the calling thread's CPU time, so time asleep or in other threads stays out of the
// figures.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

using bench::median_us;

// The window goes to the bottom of the z-order without being moved, resized or activated, so the
// windows already on the desktop lie above it.
Hwnd own_widget(Desktop& d, Rect r) {
  CreateParams p;
  p.class_name = "Chrome_WidgetWin_0";
  p.style = kWsPopup | kWsVisible | kWsThickFrame;
  p.ex_style = kWsExToolWindow | kWsExNoActivate;
  p.rect = r;
  Hwnd h = d.create_window(p);
  d.set_prop(h, "QuonDeskWidget", 1);
  d.set_window_pos(h, kHwndBottom, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate);
  return h;
}

// Member order matters: `rt` is built from `desk.d` and `flags`, and `month` is created on
// `desk.d`, so `desk` and `flags` must come first.
struct MonthDesk {
  bench::Desk desk{20};  // its widget stands for the day widget
  WidgetFlags flags;
  widgets::WidgetRuntime rt{desk.d, flags, {}};
  Hwnd month = own_widget(desk.d, kMonthRect);

  MonthDesk() {
    rt.day_hwnd.store(desk.widget);
    // The new procedure is installed first, and what the call returns is kept as the previous one.
    rt.day_prev_wndproc.store(desk.d.set_window_proc(desk.widget, rt.day_proc));
    rt.day_resident_mode.store(true);
    rt.month_prev_wndproc.store(desk.d.set_window_proc(month, rt.month_proc));
    desk.d.set_prop(month, widgets::kMonthOldProcProp, 1);
    rt.month_embedded.store(true);
    rt.month_embedded_hwnd.store(month);
  }
  void icons(int count) {
    desk.shell.clear_icons();
    for (int i = 0; i < count; ++i) {
      // The strides scatter the icons while each top left corner stays inside the month. Icon 20
      // has 740 % 600 = 140 and 1060 % 880 = 180, so it sits at x 904, y 200.
      int x = kMonthRect.left + (i * 37) % 600, y = kMonthRect.top + (i * 53) % 880;
      desk.shell.add_icon("icon", {x, y, x + 76, y + 104});
    }
  }
};

}  // namespace

int main() {
  for (int count : {50, 500}) {
    MonthDesk m;
    m.icons(count);
    std::size_t cached = 0;
    // A refresh that yields no value is printed as 0 cached icons.
    double us = median_us([&] { cached = widgets::refresh_desktop_icon_hit_targets(m.rt, m.month).value_or(0); }, 10);
    // One second is 1e6 us, so dividing by 1e4 gives percent: 250 us is 0.025 %.
    std::printf("icon refresh, %3d icons under the month (%zu cached): %.1f us, %.3f %% of its 1 s period\n", count,
                cached, us, us / 1e4);
  }

  // A fresh desk, so nothing from the icon runs carries over into the timer figures.
  MonthDesk m;
  m.icons(50);
  widgets::MonthPollWatchdog month_watchdog(m.rt, m.month, m.rt.month_proc);
  widgets::DayPollWatchdog day_watchdog(m.rt, m.desk.widget, m.rt.day_proc);
  double t0 = thread_cpu_ms();
  // A minute's ticks and passes are issued back to back without waiting, so the bench measures
  // their work and not the minute itself.
  for (int i = 0; i < kTicksPerMinute; ++i) m.desk.d.send_message(m.month, kWmTimer, widgets::kMonthTimerId, 0);
  for (int i = 0; i < kPassesPerMinute; ++i) month_watchdog.tick();
  double t1 = thread_cpu_ms();
  for (int i = 0; i < kTicksPerMinute; ++i) m.desk.d.send_message(m.desk.widget, kWmTimer, widgets::kDayTimerId, 0);
  for (int i = 0; i < kPassesPerMinute; ++i) day_watchdog.tick();
  double t2 = thread_cpu_ms();
  // A minute is 60000 ms, so milliseconds divided by 600 are percent of one core: 30 ms is 0.05 %.
  std::printf("60 s of timer and watchdog, 20 windows, 50 icons: embedded month %.1f ms CPU (%.3f %% of one core), "
              "day widget %.1f ms (%.3f %%)\n",
              t1 - t0, (t1 - t0) / 600.0, t2 - t1, (t2 - t1) / 600.0);
  return 0;
}
