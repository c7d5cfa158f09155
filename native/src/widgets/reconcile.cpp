/*
 * Puts the day and month windows back where their recorded z-states say they belong, and polls the
 * day window to notice when it has been hidden, minimised or covered. A reconcile first settles on
 * the outside window that yielded widgets should sit behind, then places each widget by its state.
 * The watchdog runs on its own thread, calls the same reconcile while the day is yielded, and
 * otherwise chooses between raising the day, placing it under a popup and leaving it alone.
 */
#include "widgets/reconcile.h"

#include "widgets/day_wnd_proc.h"
#include "widgets/promotion.h"
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets {

using namespace platform;

namespace {
const char* yes(bool b) { return b ? "true" : "false"; }

// Prefers the outside window now in front and remembers it. Otherwise the remembered one is
// captured again, so a handle that no longer qualifies is not used; 0 means there is no target.
Hwnd reconcile_target(WidgetRuntime& rt) {
  auto& d = rt.desktop;
  if (auto now = capture_external_target(d, 0); now.valid) {
    rt.reconcile_last_foreground.store(now.root);
    return now.root;
  }
  if (Hwnd last = rt.reconcile_last_foreground.load()) {
    if (auto again = capture_external_target(d, last); again.valid) {
      rt.reconcile_last_foreground.store(again.root);
      return again.root;
    }
  }
  return 0;
}
}  // namespace

void reconcile_widget_z_order(framework::App& app, std::string_view reason) {
  auto& rt = widget_runtime(app);
  auto& d = rt.desktop;
  Hwnd target = reconcile_target(rt);
  // These two records serve both the placement and the log line below, so the log describes what
  // was acted on.
  auto [day, month] = rt.widget_z_states.retarget_yielded(target);

  auto day_window = app.window(kDayLabel);
  if (day_window && !rt.day_user_hidden.load() && !rt.screenshot_suspension_active.load()) {
    // A day in any other state, such as SummonedAbove, is left where it is.
    if (day.state == ZState::Desktop) {
      apply_desktop_widget_style(app, *day_window, "desktop-day-reconcile");
    } else if (day.state == ZState::YieldedBehind) {
      // The record's own target comes first and the common one stands in when it is 0; if placing
      // fails, the day gets its desktop style instead.
      if (!place_widget_below(d, day_window->hwnd(), day.target ? day.target : target)) {
        apply_desktop_widget_style(app, *day_window, "desktop-day-reconcile-fallback");
      }
    }
  }
  auto month_window = app.window(kMonthLabel);
  if (month_window && !rt.month_hidden.load()) {
    // Topmost mode wins over the recorded state, and an embedded month is not moved at all.
    if (rt.month_topmost_mode.load()) {
      month_window->set_always_on_top(true);
    } else if (!rt.month_embedded.load()) {
      if (month.state == ZState::YieldedBehind) {
        if (!place_widget_below(d, month_window->hwnd(), month.target ? month.target : target)) {
          sink_widget_to_bottom(app, *month_window);
        }
      } else if (month.state == ZState::Desktop) {
        sink_widget_to_bottom(app, *month_window);
      }
    }
  }
  rt.debug("[widget-z-reconcile] reason=" + std::string(reason) + " target=0x" + hex(target) + " day=" +
           z_state_name(day.state) + "/" + std::to_string(day.generation) + " month=" + z_state_name(month.state) +
           "/" + std::to_string(month.generation));
}

bool DayPollWatchdog::tick() {
  auto& d = rt_.desktop;
  // Returning false ends the polling loop for this window.
  if (!d.is_window(widget_)) {
    rt_.debug("[poll] 窗口已销毁,轮询线程退出(换账号/退出登录)");
    return false;
  }
  bool visible = d.is_visible(widget_);
  // An attribute that cannot be read counts as not cloaked.
  bool cloaked = d.dwm_get_attribute(widget_, kDwmwaCloaked).value_or(0) != 0;
  bool iconic = d.is_iconic(widget_);
  bool ours = d.window_proc(widget_) == day_proc_;
  std::string state = std::string("vis=") + yes(visible) + " cloaked=" + yes(cloaked) + " iconic=" + yes(iconic) +
                      " wndproc_ours=" + yes(ours);
  // Logged only on a change, so a steady window does not add a line on every tick.
  if (state != last_state_) {
    rt_.debug("[poll] " + state);
    last_state_ = std::move(state);
  }
  if (rt_.day_user_hidden.load()) return true;
  if (rt_.screenshot_suspension_active.load() ||
      !(rt_.day_resident_mode.load() || rt_.day_had_explicit_rescue.load()) ||
      file_dialog_z_guard(rt_, widget_, "day-poll") || rt_.native_file_dialog_active.load()) {
    return true;
  }
  // A yielded day belongs behind its target, so the tick ends here, before the raising paths below
  // could lift it over that window.
  if (read_widget_z_state(rt_, kDayLabel).state == ZState::YieldedBehind) {
    if (auto* app = rt_.app()) reconcile_widget_z_order(*app, "day-poll-yielded");
    return true;
  }
  auto [hit, window] = find_popup_anchor(rt_, widget_);
  Hwnd anchor = hit ? window : 0;
  if (cloaked || iconic || !visible) {
    // Only a minimised window needs restoring first; the raise that follows is chosen by whether a
    // popup anchor was found.
    if (iconic) d.show_window(widget_, kSwRestore);
    if (anchor) {
      arm_popup_yield_hold(rt_);
      popup_yield_fallback_raise(rt_, widget_, true, anchor, kDayLabel);
    } else {
      win_d_rescue_raise(rt_, widget_, kDayLabel);
    }
    return true;
  }
  if (desktop_root_above(rt_, widget_)) {
    bool covered = widget_cover_ratio(rt_, widget_, kCoverThreshold, {});
    bool by_others = widget_cover_ratio(rt_, widget_, kCoverThreshold, {.skip_own_unmaximized = true});
    bool foreign = widget_cover_ratio(rt_, widget_, kCoverThreshold, {.foreign_only = true});
    // An outside application covers the day, so it is left there; this is tested before any raise.
    if (foreign) return true;
    if (anchor) {
      rt_.day_had_show_desktop.store(true);
      arm_popup_yield_hold(rt_);
      popup_yield_fallback_raise(rt_, widget_, true, anchor, kDayLabel);
    } else if (!by_others) {
      // A covered day without the shell in front is raised on the second such tick: the first
      // finds false and only sets the flag, the next finds true. With the shell in front, or the
      // day not covered, the first tick raises it.
      bool was = rt_.day_had_show_desktop.exchange(true);
      if (was || foreground_is_desktop_shell(d) || !covered) win_d_rescue_raise(rt_, widget_, kDayLabel);
    }
    return true;
  }
  // Moves the day only when the popup is already above it, to close the gap between them.
  if (anchor && anchor != widget_ && is_above(d, anchor, widget_)) place_widget_below(d, widget_, anchor);
  return true;
}

void start_day_poll_watchdog(WidgetRuntime& rt, Hwnd widget, WndProc day_proc) {
  // The thread holds the runtime by reference, so the runtime must outlive it. It sleeps before
  // the first tick and ends as soon as sleep() or tick() returns false.
  rt.threads.start([&rt, widget, day_proc = std::move(day_proc)] {
    DayPollWatchdog watchdog(rt, widget, day_proc);
    while (rt.threads.sleep(kWatchdogPeriodMs) && watchdog.tick()) {
    }
  });
}

}  // namespace norlet::widgets
