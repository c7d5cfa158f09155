// The day widget's cost at rest: a headless application with the simulated
// shell and 20, then 200, foreign windows, the widget in resident mode on the
// real clock, its timer and watchdog running for a while. Prints the
// process's CPU time as a share of one core (the goal is 0.5 %), and, on 200
// windows, one tick and one cover ratio as ratios to the bare 10 x 10 walk.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "cover_walk.h"
#include "median_time.h"
#include "framework/headless/headless_backend.h"
#include "lib/run.h"
#include "lib/run_events.h"
#include "widgets/day_wnd_proc.h"
#include "widgets/runtime_state.h"
#include "widgets/z_probes.h"

namespace {

using namespace norlet;
using Clock = std::chrono::steady_clock;

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto sec = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return sec(u.ru_utime) + sec(u.ru_stime);
}

using bench::median_us;

double idle_cpu_share(std::size_t windows, int seconds) {
  auto backend = std::make_unique<framework::HeadlessBackend>();
  auto app = build_application(std::move(backend), {"norlet"});
  framework::App* raw = app.get();
  std::thread loop([&] { raw->run(on_run_event); });
  // The setup step opens the day widget on the main thread.
  for (int i = 0; i < 200 && !raw->window("desktop-day"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  platform::sim::DesktopWindows shell(raw->desktop());
  bench::add_foreign_windows(raw->desktop(), shell, windows);
  widgets::widget_runtime(*raw).day_resident_mode.store(true);
  std::this_thread::sleep_for(std::chrono::seconds(1));  // settle
  double c0 = cpu_seconds();
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  double cpu = cpu_seconds() - c0;
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  raw->request_exit(0);
  loop.join();
  return 100.0 * cpu / wall;
}

}  // namespace

int main() {
  int seconds = 60;
  if (const char* s = std::getenv("NORLET_BENCH_SECONDS")) seconds = std::max(1, std::atoi(s));
  for (std::size_t windows : {std::size_t{20}, std::size_t{200}}) {
    double share = idle_cpu_share(windows, seconds);
    std::printf("idle %3zu windows, %d s: process CPU %.3f %% of one core (goal 0.5 %%)\n", windows, seconds, share);
  }

  bench::Desk desk(200);
  WidgetFlags flags;
  widgets::WidgetRuntime rt(desk.d, flags, {});
  rt.day_resident_mode.store(true);
  rt.day_hwnd.store(desk.widget);
  volatile int sink = 0;
  double walk = median_us([&] { sink = sink + bench::cover_walk(desk.d, desk.widget); });
  double cover = median_us([&] {
    sink = sink + widgets::widget_cover_ratio(rt, desk.widget, widgets::kCoverThreshold, {.foreign_only = true});
  });
  double tick = median_us([&] { widgets::day_tick(rt, desk.widget); }, 50);
  std::printf("200 windows: bare walk %.1f us, widget_cover_ratio %.1f us (%.2fx), one tick %.1f us (%.2fx)\n", walk,
              cover, cover / walk, tick, tick / walk);
  return 0;
}
