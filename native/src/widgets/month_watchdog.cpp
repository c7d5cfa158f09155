/*
 * Checks the month from a thread of its own, logs changes in its state and raises it when it was
 * minimized, cloaked, hidden or sunk below the desktop. The passes repeat until the runtime's
 * sleep returns false or the window is gone. Flags in WidgetRuntime, above all
 * month_had_show_desktop, are shared with the window's timer, so a decision made here steers the
 * next tick there.
 */
#include "widgets/month_watchdog.h"

#include "widgets/month_chrome.h"
#include "widgets/month_wnd_proc.h"
#include "widgets/promotion.h"
#include "widgets/reconcile.h"
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets {

using namespace platform;

bool MonthPollWatchdog::tick() {
  auto& d = rt_.desktop;
  // Comes first because the later steps need a live handle. Marking the month hidden also makes
  // desktop_month_embedded_shown answer false.
  if (!d.is_window(month_)) {
    rt_.month_hidden.store(true);
    rt_.debug("[month-poll] window destroyed; watchdog exiting");
    return false;
  }
  bool hidden = rt_.month_hidden.load();
  month_chrome_guard(rt_, month_);
  restore_embedded_month_exstyle(rt_, month_);
  bool visible = d.is_visible(month_);
  bool iconic = d.is_iconic(month_);
  bool cloaked = d.dwm_get_attribute(month_, kDwmwaCloaked).value_or(0) != 0;
  std::string status = "vis=" + std::to_string(visible ? 1 : 0) + " cloaked=" + (cloaked ? "true" : "false") +
                       " iconic=" + std::to_string(iconic ? 1 : 0) + " user_hidden=" + (hidden ? "true" : "false") +
                       " wndproc_ours=" + (d.window_proc(month_) == own_ ? "true" : "false");
  // Logged only on a change; otherwise a quiet month would fill the log about three times a
  // second.
  if (status != last_status_) {
    rt_.debug("[month-poll] " + status);
    last_status_ = std::move(status);
  }
  if (hidden) return true;
  if (!month_protected(rt_)) {
    rt_.month_had_show_desktop.store(false);
    return true;
  }
  if (file_dialog_z_guard(rt_, month_, "month-poll") || rt_.native_file_dialog_active.load()) return true;
  bool embedded = rt_.month_embedded.load();
  bool elevated = rt_.month_elevated.load();
  if (!embedded && read_widget_z_state(rt_, kMonthLabel).state == ZState::YieldedBehind) {
    if (auto* app = rt_.app()) reconcile_widget_z_order(*app, "month-poll-yielded");
    return true;
  }
  auto [hit, anchor] = find_popup_anchor(rt_, month_);
  // A month covered by a foreign window is left as it is. The timer's tick goes further, pushing
  // it to the bottom and clearing month_had_show_desktop.
  if (!elevated && widget_cover_ratio(rt_, month_, kMonthCoverThreshold, {.foreign_only = true})) return true;
  if (iconic || cloaked || !visible) {
    if (iconic) d.show_window(month_, kSwRestore);
    rt_.month_had_show_desktop.store(true);
    popup_yield_fallback_raise(rt_, month_, hit, anchor, kMonthLabel);
    return true;
  }
  // The desktop lying above is not enough here: either Show Desktop was noted earlier or a desk
  // widget or the desktop has the foreground. The timer rescues without this second test.
  if (desktop_root_above(rt_, month_) &&
      (rt_.month_had_show_desktop.load() || foreground_is_desk_widget_or_desktop(d))) {
    rt_.month_had_show_desktop.store(true);
    popup_yield_fallback_raise(rt_, month_, hit, anchor, kMonthLabel);
    return true;
  }
  if (hit) {
    if (is_above(d, anchor, month_)) d.set_window_pos(month_, anchor, 0, 0, 0, 0, kKeepPlace);
  } else if (!elevated) {
    lock_month_below_foreground_widget(rt_, month_);
  }
  return true;
}

void start_month_poll_watchdog(WidgetRuntime& rt, Hwnd month, WndProc own) {
  rt.threads.start([&rt, month, own = std::move(own)] {
    MonthPollWatchdog watchdog(rt, month, own);
    // The sleep comes first, so the first pass runs 300 ms after the start, and a false sleep ends
    // the thread without touching the window.
    while (rt.threads.sleep(kMonthWatchdogPeriodMs) && watchdog.tick()) {
    }
  });
}

}  // namespace norlet::widgets
