// Three anniversary cards on a 200-window desktop: the cost of their 100 ms
// layering timers (ten ticks a second each) in CPU time per second, and one
// tick as a ratio to the bare 10 x 10 cover walk.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "cover_walk.h"
#include "median_time.h"
#include "framework/headless/headless_backend.h"
#include "lib/run.h"
#include "lib/run_events.h"
#include "planners/anniv_card_proc.h"
#include "planners/anniv_cards.h"

namespace {

using namespace norlet;
using bench::median_us;

}  // namespace

int main() {
  auto app = build_application(std::make_unique<framework::HeadlessBackend>(), {"norlet"});
  framework::App* raw = app.get();
  std::thread loop([&] { raw->run(on_run_event); });
  for (int i = 0; i < 200 && !raw->window("desktop-day"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto& d = raw->desktop();
  platform::sim::DesktopWindows shell(d);
  bench::add_foreign_windows(d, shell, 197);
  std::vector<platform::Hwnd> cards;
  for (const char* id : {"a", "b", "c"}) {
    (void)planners::open_anniv_card_window(*raw, {id, R"({"template":"pass"})", -1, -1, {}, {}});
    if (auto w = raw->window(planners::card_label(id))) cards.push_back(w->hwnd());
  }
  volatile long sink = 0;
  double walk = median_us([&] { sink = sink + bench::cover_walk(d, cards.front()); });
  double tick = median_us([&] {
    for (auto h : cards) sink = sink + d.send_message(h, platform::kWmTimer, planners::kAnnivCardTimerId, 0);
  }, 50) / static_cast<double>(cards.size());
  double per_second = tick * cards.size() * (1000.0 / planners::kAnnivCardTimerMs);
  std::printf("%zu windows, %zu cards: one tick %.1f us, bare walk %.1f us (%.2fx); timers cost %.0f us of CPU per second"
              " (%.3f %% of one core)\n",
              d.z_order().size(), cards.size(), tick, walk, tick / walk, per_second, per_second / 1e4);
  raw->request_exit(0);
  loop.join();
  return 0;
}
