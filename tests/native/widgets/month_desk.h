#pragma once
// The desk fixture with a month widget of our own process beside the day
// widget, subclassed as the open subclasses it over a previous procedure
// that records what reaches it.
#include <vector>

#include "desk_fixture.h"
#include "widgets/month_lifecycle.h"
#include "widgets/month_wnd_proc.h"

namespace norlet::widgets::testing {

struct MonthDesk : DeskFixture {
  inline static const Rect kMonthRect{764, 20, 1444, 1000};
  Hwnd month(Rect r = kMonthRect) {
    Hwnd h = own_window(r, kWsExNoActivate | kWsExLayered, "桌面月视图");
    d.set_prop(h, "QuonDeskWidget", 1);
    d.set_window_proc(h, make_wnd_proc([this](Hwnd w, Msg m, WParam wp, LParam lp) {
                        {
                          std::lock_guard lock(seen_mutex);
                          seen.push_back(m);
                        }
                        return d.def_window_proc(w, m, wp, lp);
                      }));
    rt.month_prev_wndproc.store(d.set_window_proc(h, rt.month_proc));
    d.set_prop(h, kMonthOldProcProp, 1);
    return h;
  }
  bool previous_saw(Msg m) {
    std::lock_guard lock(seen_mutex);
    return std::find(seen.begin(), seen.end(), m) != seen.end();
  }
  void forget_seen() {
    std::lock_guard lock(seen_mutex);
    seen.clear();
  }
  void month_tick(Hwnd h, int times = 1) {
    for (int i = 0; i < times; ++i) d.send_message(h, kWmTimer, kMonthTimerId, 0);
  }
  std::mutex seen_mutex;
  std::vector<Msg> seen;
};

}  // namespace norlet::widgets::testing
