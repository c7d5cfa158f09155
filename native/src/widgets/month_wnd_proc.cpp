/*
 * Handles the month's window messages and, on its timer, decides where the month belongs among the
 * other windows. A message passes through handle_message, then the guards against minimizing and
 * hiding, then the timer check, and last the procedure saved when the hook was installed; a step
 * may settle it and end the path. month_tick tests its cases in order of priority and acts on the
 * first that applies. The flags it uses are shared with the watchdog and mouse hook threads.
 */
#include "widgets/month_wnd_proc.h"

#include <optional>

#include "widgets/box_selection.h"
#include "widgets/month_chrome.h"
#include "widgets/month_geometry.h"
#include "widgets/month_icons.h"
#include "widgets/month_lifecycle.h"
#include "widgets/promotion.h"
#include "widgets/reconcile.h"
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets {

using namespace platform;

namespace {
const char* yes(bool b) { return b ? "true" : "false"; }
bool cloaked(const Desktop& d, Hwnd h) { return d.dwm_get_attribute(h, kDwmwaCloaked).value_or(0) != 0; }
bool has_topmost(const Desktop& d, Hwnd h) { return d.ex_style(h) & kWsExTopmost; }

bool diagnosed(Msg msg) {
  switch (msg) {
    case kWmActivate:
    case kWmSetFocus:
    case kWmKillFocus:
    case kWmMouseActivate:
    case kWmStyleChanging:
    case kWmNcCalcSize:
    case kWmNcActivate:
    case kWmDwmCompositionChanged: return true;
    default: return false;
  }
}

// While embedded, activation and focus are refused unless input is switched on or a header click's
// grace period is still running.
bool may_take_input(const WidgetRuntime& rt) {
  return rt.month_input_active.load() || rt.month_header_grace_ticks.load() > 0;
}

void rescue_raise(WidgetRuntime& rt, Hwnd month) {
  auto [hit, anchor] = find_popup_anchor(rt, month);
  popup_yield_fallback_raise(rt, month, hit, anchor, kMonthLabel);
}

// Step 1: the answer when the message is settled here, else nothing and the
// message goes on to the guards and the previous procedure.
std::optional<LResult> handle_message(WidgetRuntime& rt, Hwnd hwnd, Msg msg, WParam wp, LParam lp) {
  auto& d = rt.desktop;
  bool embedded = rt.month_embedded.load();
  switch (msg) {
    // Answering 1 lets the activation change go ahead, while keeping the message from the previous
    // procedure stops the default repaint of the title bar and border.
    case kWmNcActivate:
      log_month_chrome_diagnostics(rt, hwnd, "ncactivate-blocked", msg, wp, std::nullopt);
      return 1;
    case kWmStyleChanging: {
      if (!lp) return std::nullopt;
      auto* ss = record_of<StyleStruct>(lp);
      // The index is a negative number in an unsigned parameter: GWL_EXSTYLE is -20, and the
      // signed cast brings it back for the comparison.
      auto index = static_cast<int>(static_cast<std::intptr_t>(wp));
      if (index == kGwlStyle) {
        std::uint32_t requested = ss->new_style;
        // Windows applies whatever is left in this record, so editing it in place is enough. The
        // message still goes on to the previous procedure.
        ss->new_style = sanitized_month_style(requested);
        rt.debug("[month-chrome-v3] style-changing old=0x" + hex8(ss->old_style) + " requested=0x" + hex8(requested) +
                 " sanitized=0x" + hex8(ss->new_style));
      } else if (index == kGwlExStyle && embedded) {
        std::uint32_t requested = ss->new_style;
        ss->new_style = requested | kMonthEmbeddedExStyle;
        rt.debug("[month-chrome-v3] exstyle-changing old=0x" + hex8(ss->old_style) + " requested=0x" +
                 hex8(requested) + " sanitized=0x" + hex8(ss->new_style));
      }
      return std::nullopt;
    }
    case kWmActivate:
      // The low word holds the kind of activation and the high word the minimized state, so
      // 0x00010002 is read as 2, a click.
      if ((wp & 0xFFFF) != kWaInactive && embedded && !may_take_input(rt)) {
        Hwnd previous = d.set_active_window(0);
        rt.debug("[month-focus-v2] blocked embedded WM_ACTIVATE kind=" + std::to_string(wp & 0xFFFF) +
                 " previous_active=0x" + hex(previous));
        log_month_chrome_diagnostics(rt, hwnd, "activate-blocked", msg, wp, std::nullopt);
        return 0;
      }
      return std::nullopt;
    case kWmSetFocus:
      if (embedded && !may_take_input(rt)) {
        Hwnd from = d.set_focus(0);
        rt.debug("[month-focus-v1] embedded WM_SETFOCUS cleared current focus from=0x" + hex(from));
        log_month_chrome_diagnostics(rt, hwnd, "focus-cleared", msg, wp, std::nullopt);
        return 0;
      }
      return std::nullopt;
    case kWmMouseActivate: {
      if (!embedded) return std::nullopt;
      Point p = d.cursor_pos();
      if (point_in_month_header(d, hwnd, p.x, p.y)) {
        // Opens the grace period, during which the activation and focus cases above let the
        // messages through.
        rt.month_header_grace_ticks.store(kMonthHeaderGraceTicks);
        log_month_chrome_diagnostics(rt, hwnd, "mouse-noactivate-header-grace", msg, wp, std::nullopt);
      } else {
        log_month_chrome_diagnostics(rt, hwnd, "mouse-noactivate", msg, wp, std::nullopt);
      }
      // The click is still delivered to the window; only the activation that would come with it is
      // refused.
      return kMaNoActivate;
    }
    case kWmNcCalcSize:
      if (!embedded) return std::nullopt;
      log_month_chrome_diagnostics(rt, hwnd, "nccalc-bypass", msg, wp, std::nullopt);
      // Zero without any change to the rectangle makes the client area fill the whole window,
      // which leaves no room for a frame.
      return 0;
    default: return std::nullopt;
  }
}

// Runs after the previous procedure has dealt with the composition change, so the month's style
// and frame settings have the last word.
void after_composition_changed(WidgetRuntime& rt, Hwnd hwnd) {
  auto& d = rt.desktop;
  std::uint32_t style = d.style(hwnd);
  if (style & kMonthForbiddenStyle) d.set_style(hwnd, sanitized_month_style(style));
  d.dwm_set_attribute(hwnd, kDwmwaNcRenderingPolicy, kDwmncrpDisabled);
  d.set_window_pos(hwnd, 0, 0, 0, 0, 0, kFrameOnly);
}

void expire_grace(WidgetRuntime& rt, Hwnd month) {
  auto& d = rt.desktop;
  bool cleared_focus = false, cleared_active = false;
  // The focus may sit in a child window, so its root is compared with the month; the active window
  // is top level and is compared directly. Both setters return the previous handle, so nonzero
  // means that something was cleared.
  if (Hwnd focus = d.focus(); focus && d.ancestor(focus, kGaRoot) == month) cleared_focus = d.set_focus(0) != 0;
  if (d.active_window() == month) cleared_active = d.set_active_window(0) != 0;
  rt.debug(std::string("[month-header-input-v1] grace expired cleared_focus=") + yes(cleared_focus) +
           " cleared_active=" + yes(cleared_active));
}

void refresh_icons_on_tick(WidgetRuntime& rt, Hwnd month) {
  // fetch_add returns the old count, so the first call, at 0, refreshes and then one call in
  // kMonthIconRefreshEvery does.
  if (rt.month_timer_ticks.fetch_add(1) % kMonthIconRefreshEvery != 0) return;
  if (auto count = refresh_desktop_icon_hit_targets(rt, month); !count) {
    // Old rectangles would let clicks through where icons may no longer be, so a failed refresh
    // empties the cache.
    clear_month_input_caches(rt);
    rt.debug("[month-icons-v2] periodic refresh failed; cache cleared: " + count.error());
  }
}

void place_elevated(WidgetRuntime& rt, Hwnd month) {
  auto& d = rt.desktop;
  if (lock_month_below_foreground_widget(rt, month)) return;
  if (widget_cover_ratio(rt, month, kCoverThreshold, {.skip_own_unmaximized = true, .popups_only = true})) {
    push_window_to_bottom(d, month);
    return;
  }
  // The topmost bit is compared first, so a month already in the right band is not moved again on
  // each tick.
  if (rt.month_topmost_mode.load()) {
    if (!has_topmost(d, month)) raise_topmost_noactivate(d, month);
  } else if (has_topmost(d, month)) {
    d.set_window_pos(month, kHwndNoTopmost, 0, 0, 0, 0, kKeepPlace);
  }
}

void place_on_desk(WidgetRuntime& rt, Hwnd month) {
  auto& d = rt.desktop;
  // Being covered outranks the other cases: the month sinks and the memory of Show Desktop is
  // dropped.
  if (widget_cover_ratio(rt, month, kMonthCoverThreshold, {})) {
    rt.month_had_show_desktop.store(false);
    push_window_to_bottom(d, month);
    return;
  }
  if (lock_month_below_foreground_widget(rt, month)) return;
  if (foreground_is_desk_widget_or_desktop(d)) {
    // After Show Desktop the month needs the topmost band to stay above the desktop; otherwise the
    // top of the ordinary windows will do.
    if (rt.month_had_show_desktop.load()) {
      if (!has_topmost(d, month)) raise_topmost_noactivate(d, month);
    } else {
      raise_to_top_notopmost(d, month);
    }
    return;
  }
  rt.month_had_show_desktop.store(false);
  raise_to_top_notopmost(d, month);
}
}  // namespace

// The window procedure, the timer and the watchdog all ask this before they defend the month; in
// none of the three modes it may be minimized and hidden like another window.
bool month_protected(const WidgetRuntime& rt) {
  return rt.month_embedded.load() || rt.month_resident_mode.load() || rt.month_topmost_mode.load();
}

// Takes one tick off without a lock. A failed exchange loads the current value into now, so a
// fresh arming is counted down and not overwritten, and the test for zero keeps the unsigned
// counter from wrapping.
bool count_down_header_grace(WidgetRuntime& rt) {
  std::uint64_t now = rt.month_header_grace_ticks.load();
  // The mouse hook thread may arm it again meanwhile.
  while (now > 0 && !rt.month_header_grace_ticks.compare_exchange_weak(now, now - 1)) {
  }
  // True just once per period: armed at 3, the calls return false, false, true, and then false
  // while the counter rests at 0.
  return now == 1;
}

void month_tick(WidgetRuntime& rt, Hwnd month) {
  auto& d = rt.desktop;
  // The countdown stands first in the condition so that it runs on each tick, whether or not the
  // month is embedded.
  if (count_down_header_grace(rt) && rt.month_embedded.load() && !rt.month_input_active.load()) {
    expire_grace(rt, month);
  }
  // The chrome repairs come before the hidden test, so a hidden month gets them too.
  month_chrome_guard(rt, month);
  restore_embedded_month_exstyle(rt, month);
  if (rt.month_hidden.load()) return;
  if (!month_protected(rt)) {
    rt.month_had_show_desktop.store(false);
    return;
  }
  if (file_dialog_z_guard(rt, month, "month-timer")) return;
  if (rt.native_file_dialog_active.load()) {
    push_window_to_bottom(d, month);
    return;
  }
  if (rt.month_timer_first_tick.exchange(false)) rt.debug("month anti-minimize timer: first tick (timer alive)");
  bool iconic = d.is_iconic(month);
  if (iconic || !d.is_visible(month) || cloaked(d, month)) {
    // Remembered so that later passes know the month was taken away and may use the topmost band
    // to bring it back.
    rt.month_had_show_desktop.store(true);
    if (iconic) d.show_window(month, kSwRestore);
    rescue_raise(rt, month);
    return;
  }
  bool embedded = rt.month_embedded.load();
  bool elevated = rt.month_elevated.load();
  if (!embedded && read_widget_z_state(rt, kMonthLabel).state == ZState::YieldedBehind) {
    if (auto* app = rt.app()) reconcile_widget_z_order(*app, "month-watchdog-yielded");
    return;
  }
  if (embedded && !elevated) refresh_icons_on_tick(rt, month);
  if (!elevated && widget_cover_ratio(rt, month, kMonthCoverThreshold, {.foreign_only = true})) {
    rt.month_had_show_desktop.store(false);
    push_window_to_bottom(d, month);
    return;
  }
  // The desktop's root window above the month is the trace Show Desktop leaves, even though the
  // month still counts as visible.
  if (desktop_root_above(rt, month)) {
    rt.month_had_show_desktop.store(true);
    auto [hit, anchor] = find_popup_anchor(rt, month);
    auto done = popup_yield_fallback_raise(rt, month, hit, anchor, kMonthLabel);
    // The exchange logs the first rescue of a run; the flag is cleared again below once the
    // desktop is no longer above the month.
    if (!rt.month_once_logged.exchange(true)) {
      rt.debug("month desk sink rescue: action=" + done.action + " anchor=0x" + hex(done.anchor) +
               " action_ok=" + yes(done.ok) + " still_below=" + yes(desktop_root_above(rt, month)));
    }
    return;
  }
  rt.month_once_logged.store(false);
  // An open popup comes before the normal placement: if the month had to be moved below it, this
  // tick is finished.
  if (auto [hit, anchor] = find_popup_anchor(rt, month); hit && place_below_if_above(d, month, anchor)) return;
  if (elevated) place_elevated(rt, month);
  else place_on_desk(rt, month);
}

LResult month_widget_wnd_proc(WidgetRuntime& rt, Hwnd hwnd, Msg msg, WParam wp, LParam lp) {
  // Taken before handle_message runs, so the guards below judge the state in which the message
  // arrived.
  bool guarded = month_protected(rt) && !rt.month_hidden.load();
  bool diagnose = diagnosed(msg);
  if (diagnose) log_month_chrome_diagnostics(rt, hwnd, "before", msg, wp, std::nullopt);
  if (auto settled = handle_message(rt, hwnd, msg, wp, lp)) return *settled;
  auto& d = rt.desktop;
  if (guarded) {
    // Windows uses the low four bits of this parameter itself, so 0xF022 must be masked to 0xF020
    // to be known as minimize.
    if (msg == kWmSysCommand && (wp & kScCommandMask) == kScMinimize) return 0;
    if (msg == kWmWindowPosChanging && lp) {
      auto* pos = record_of<WindowPos>(lp);
      // 0x83 is hide, no-move and no-size together. Clearing it and setting 0x03 drops the hiding
      // and keeps place and size: flags 0x97 become 0x17. The message then goes on as usual.
      if (pos->flags & kSwpHideWindow) pos->flags = (pos->flags & ~0x83u) | 0x03u;
    }
    // Catches a minimize that did not come as a system command. The previous procedure is not told
    // of the minimized size.
    if (msg == kWmSize && wp == kSizeMinimized) {
      d.show_window(hwnd, kSwRestore);
      rescue_raise(rt, hwnd);
      return 0;
    }
  }
  // Timers with another id belong to the previous procedure and are passed on.
  if (msg == kWmTimer && wp == kMonthTimerId) {
    month_tick(rt, hwnd);
    return 0;
  }
  auto prev = rt.month_prev_wndproc.load();
  if (!d.get_prop(hwnd, kMonthOldProcProp) || !prev) return 0;
  LResult result = d.call_window_proc(prev, hwnd, msg, wp, lp);
  if (msg == kWmDwmCompositionChanged) after_composition_changed(rt, hwnd);
  if (diagnose) log_month_chrome_diagnostics(rt, hwnd, "after-old-proc", msg, wp, result);
  return result;
}

}  // namespace norlet::widgets
