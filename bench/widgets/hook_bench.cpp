// What the widgets' low-level hooks cost per event on a desktop of 200
// windows: mouse move, left press, left release and a key, each timed one
// call at a time on the hook's own thread, p50 and p99 as ratios to a hook
// that only passes the event on. The model's hook timeout is the ceiling.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "cover_walk.h"
#include "widgets/input_hooks.h"
#include "widgets/runtime_state.h"

namespace {

using namespace norlet;
using namespace norlet::platform;
using Clock = std::chrono::steady_clock;

struct Figures {
  double p50_ns, p99_ns;
};

Figures time_calls(const std::function<void(int)>& call, int count = 20000) {
  std::vector<double> ns;
  ns.reserve(count);
  for (int i = 0; i < count; ++i) {
    auto t0 = Clock::now();
    call(i);
    ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
  }
  std::sort(ns.begin(), ns.end());
  return {ns[ns.size() / 2], ns[ns.size() * 99 / 100]};
}

}  // namespace

int main() {
  Desktop d;
  sim::DesktopWindows shell(d);
  bench::add_foreign_windows(d, shell, 200);
  WidgetFlags flags;
  widgets::WidgetRuntime rt(d, flags, {});
  CreateParams p;
  p.class_name = "Chrome_WidgetWin_0";
  p.style = kWsPopup | kWsVisible;
  p.ex_style = kWsExToolWindow | kWsExNoActivate;
  p.rect = {1444, 20, 1912, 1020};
  rt.day_hwnd.store(d.create_window(p));
  rt.day_elevated.store(true);  // presses on applications take the yield path

  auto pass = [&](WParam msg, LParam lp) { return d.call_next_hook(0, kHcAction, msg, lp); };
  struct Kind {
    const char* name;
    std::function<LResult(int)> hook, bare;
  };
  auto with_mouse = [&](WParam msg, bool real) {
    return [&, msg, real](int i) {
      MouseLlInfo info{{(i * 37) % 1920, (i * 53) % 1040}, 0, kLlmhfInjected, static_cast<std::uint32_t>(i * 1000), 0};
      return real ? widgets::widget_mouse_hook(rt, kHcAction, msg, lparam_of(&info)) : pass(msg, lparam_of(&info));
    };
  };
  auto with_key = [&](bool real) {
    return [&, real](int i) {
      KbdLlInfo info{static_cast<std::uint32_t>('A' + i % 20), 0, kLlkhfInjected, static_cast<std::uint32_t>(i), 0};
      return real ? widgets::widget_keyboard_hook(rt, kHcAction, kWmKeyDown, lparam_of(&info))
                  : pass(kWmKeyDown, lparam_of(&info));
    };
  };
  const Kind kinds[] = {
      {"move", with_mouse(kWmMouseMove, true), with_mouse(kWmMouseMove, false)},
      {"press", with_mouse(kWmLButtonDown, true), with_mouse(kWmLButtonDown, false)},
      {"release", with_mouse(kWmLButtonUp, true), with_mouse(kWmLButtonUp, false)},
      {"key", with_key(true), with_key(false)},
  };
  std::printf("widget hooks on %zu windows, per event (ns), ratio to a pass-through hook; ceiling %u ms\n",
              d.z_order().size(), 1000u);
  for (const auto& k : kinds) {
    auto bare = time_calls([&](int i) { k.bare(i); });
    auto real = time_calls([&](int i) {
      k.hook(i);
      // A press may leave the yield latch set: no main thread runs here.
      rt.external_click_yield_latch.store(false);
      rt.widget_click_summon_latch.store(false);
    });
    std::printf("  %-8s p50 %8.0f ns (x%.1f)   p99 %8.0f ns (x%.1f)\n", k.name, real.p50_ns,
                real.p50_ns / std::max(bare.p50_ns, 1.0), real.p99_ns, real.p99_ns / std::max(bare.p99_ns, 1.0));
  }
  return 0;
}
