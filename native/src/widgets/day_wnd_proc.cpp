/*
 * Holds the day widget in its place on two paths. The window procedure answers minimize and hide
 * requests as they arrive, and passes messages it does not consume to the procedure that was there
 * before. The timer runs a tick that works through checks in a fixed order, where the first that
 * applies decides and returns, ending in one placement for the elevated widget and another for the
 * resting one. Both paths ask the same protection test, and the ticks remember yields, the Show
 * Desktop episode and what was already logged in the runtime's atomics.
 */
#include "widgets/day_wnd_proc.h"

#include "framework/window.h"
#include "widgets/promotion.h"
#include "widgets/reconcile.h"
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets {

using namespace platform;

namespace {
const char* yes(bool b) { return b ? "true" : "false"; }
std::string anchor_text(bool present, Hwnd anchor) { return present ? "0x" + hex(anchor) : "none"; }

// A failed query reads as 0, so a window whose cloak state is unknown counts as not cloaked.
bool cloaked(const Desktop& d, Hwnd h) { return d.dwm_get_attribute(h, kDwmwaCloaked).value_or(0) != 0; }
bool has_topmost(const Desktop& d, Hwnd h) { return d.ex_style(h) & kWsExTopmost; }

// The popup that covers the widget, unless the desktop's icon window lies above it.
Hwnd popup_anchor(const WidgetRuntime& rt, Hwnd widget) {
  // The anchor is dropped unless hit is set, so callers need to test one handle, with 0 for no
  // popup.
  auto [hit, anchor] = find_popup_anchor(rt, widget);
  return hit ? anchor : 0;
}

// The rescue after Win+D: below the popup that covers the widget when there
// is one, else straight up.
FallbackRaise rescue(WidgetRuntime& rt, Hwnd widget, Hwnd anchor) {
  if (anchor) arm_popup_yield_hold(rt);
  return popup_yield_fallback_raise(rt, widget, anchor != 0, anchor, kDayLabel);
}

// Steps 16 and 17 of the tick, after the yields had their turn.
void place_elevated(WidgetRuntime& rt, Hwnd widget) {
  auto& d = rt.desktop;
  if (Hwnd anchor = popup_anchor(rt, widget); anchor && place_below_if_above(d, widget, anchor)) {
    arm_popup_yield_hold(rt);
    // exchange returns the old flag, so the line is logged when a yield begins and not again on
    // each tick.
    if (!rt.day_popup_yield_active.exchange(true)) rt.debug("popup yield (elevated) -> widget kept visible below popup");
    return;
  }
  // A popup covers the widget but no restacking was done above. The z-order stays untouched; only
  // the yield and its hold are recorded.
  if (widget_cover_ratio(rt, widget, kCoverThreshold, {.skip_own_unmaximized = true, .popups_only = true})) {
    arm_popup_yield_hold(rt);
    if (!rt.day_popup_yield_active.exchange(true)) rt.debug("popup yield (elevated foreign) -> widget stays put");
    return;
  }
  if (rt.day_popup_yield_active.load() && popup_yield_hold_active(rt)) return;
  if (rt.day_popup_yield_active.exchange(false)) rt.debug("popup yield (elevated) -> ended");
  Hwnd fg = d.foreground();
  auto cls = fg ? read_class(d, fg) : std::nullopt;
  // With no foreground window cls is empty, so fg_external comes out true and the log shows
  // <null>.
  bool fg_external = fg != widget && !(cls && *cls == framework::kFrameworkWindowClass);
  if (rt.day_fg_external_logged.exchange(fg_external) != fg_external) {
    rt.debug(std::string("[elevated] fg_external=") + yes(fg_external) + " fg_class=" + cls.value_or("<null>") +
             " app_above=" + yes(app_window_above(d, widget)) + " is_topmost=" + yes(has_topmost(d, widget)));
  }
  // Elevation does not rest on the topmost band: a topmost style left by the desktop path is taken
  // off here, with place and size kept.
  if (has_topmost(d, widget)) d.set_window_pos(widget, kHwndNoTopmost, 0, 0, 0, 0, kKeepPlace);
}

// The resting widget's order of checks: sink below what covers it, then rescue it from under the
// desktop, then raise it. The covering tests come first, so a raise cannot put it over a covering
// window.
void place_on_desk(WidgetRuntime& rt, Hwnd widget) {
  auto& d = rt.desktop;
  rt.day_fg_external_logged.store(false);
  if (widget_cover_ratio(rt, widget, kCoverThreshold, {.skip_own_unmaximized = true, .popups_only = true})) {
    arm_popup_yield_hold(rt);
    push_window_to_bottom(d, widget);
    return;
  }
  if (maximized_foreground_covers(d, widget)) {
    end_show_desktop_episode(rt);
    push_window_to_bottom(d, widget);
    return;
  }
  // During a Show Desktop episode the app's own unmaximized windows do not count as cover. If such
  // a window alone covers the widget, the first ratio test holds, the second fails, and the widget
  // is not sunk.
  if (d.foreground() != widget && widget_cover_ratio(rt, widget, kCoverThreshold, {}) &&
      (!rt.day_had_show_desktop.load() ||
       widget_cover_ratio(rt, widget, kCoverThreshold, {.skip_own_unmaximized = true}))) {
    end_show_desktop_episode(rt);
    push_window_to_bottom(d, widget);
    return;
  }
  if (desktop_root_above(rt, widget)) {
    rt.day_had_show_desktop.store(true);
    Hwnd anchor = popup_anchor(rt, widget);
    auto done = rescue(rt, widget, anchor);
    // Logged once per sinking; the flag is cleared below on the first tick that finds the desktop
    // no longer above.
    if (!rt.day_sink_rescue_logged.exchange(true)) {
      rt.debug("desk sink rescue: action=" + done.action + " anchor=" + anchor_text(anchor != 0, anchor) +
               " action_ok=" + yes(done.ok) + " still_below=" + yes(desktop_root_above(rt, widget)));
    }
    return;
  }
  rt.day_sink_rescue_logged.store(false);
  if (foreground_is_desktop_shell(d) || foreground_is_own_noactivate(d)) {
    // While the user looks at the shown desktop the widget stays above it.
    if (rt.day_had_show_desktop.load()) {
      // The style is tested first, so a widget that is already topmost is not raised again every
      // 100 ms.
      if (!has_topmost(d, widget)) raise_topmost_noactivate(d, widget);
    } else {
      raise_to_top_notopmost(d, widget);
    }
    return;
  }
  end_show_desktop_episode(rt);
  raise_to_top_notopmost(d, widget);
}
}  // namespace

bool day_protection_on(const WidgetRuntime& rt) {
  return !rt.day_user_hidden.load() && !rt.screenshot_suspension_active.load() &&
         (rt.day_resident_mode.load() || rt.day_had_explicit_rescue.load());
}

void day_tick(WidgetRuntime& rt, Hwnd widget) {
  auto& d = rt.desktop;
  if (rt.day_timer_first_tick.exchange(false)) rt.debug("anti-minimize timer: first tick (timer alive)");
  // The timer keeps firing while protection is off; the tick then leaves the window alone.
  if (!day_protection_on(rt)) return;
  if (file_dialog_z_guard(rt, widget, "day-timer")) return;
  // The guard found no overlapping dialog, but one is still marked active, so the widget waits at
  // the bottom.
  if (rt.native_file_dialog_active.load()) {
    push_window_to_bottom(d, widget);
    return;
  }
  // A widget that yielded to a clicked app is left to the reconcile; the placement below could
  // raise it again.
  if (read_widget_z_state(rt, kDayLabel).state == ZState::YieldedBehind) {
    if (auto* app = rt.app()) reconcile_widget_z_order(*app, "day-watchdog-yielded");
    return;
  }
  bool elevated = rt.day_elevated.load();
  if (d.is_iconic(widget)) d.show_window(widget, kSwRestore);
  bool is_cloaked = cloaked(d, widget);
  bool visible = d.is_visible(widget);
  // A cloaked window can still report itself visible, so both answers are needed.
  bool hidden = is_cloaked || !visible;
  if (rt.day_last_hidden_state.exchange(hidden) != hidden) {
    rt.debug(std::string("cloak -> ") + yes(hidden) + " (dwm_cloaked=" + yes(is_cloaked) +
             ", IsWindowVisible=" + yes(visible) + ")");
  }
  if (hidden) {
    rt.day_had_show_desktop.store(true);
    rescue(rt, widget, popup_anchor(rt, widget));
    return;
  }
  if (rt.anniv_drag_active.load()) return;
  if (rt.day_input_active.load()) {
    if (foreground_keeps_day_input(d, widget)) return;
    rt.day_input_active.store(false);
    restore_no_activate(d, widget);
    rt.debug("desktop-day input active -> false (external foreground fallback)");
  }
  bool overlap = overlaps_active_reminder_popup(rt, widget).first;
  // Foreign cover sinks a resting widget. An elevated one sinks only if it also overlaps an active
  // reminder popup, and then loses its elevation.
  if (widget_cover_ratio(rt, widget, kCoverThreshold, {.foreign_only = true}) && (overlap || !elevated)) {
    if (overlap) rt.day_elevated.store(false);
    end_show_desktop_episode(rt);
    push_window_to_bottom(d, widget);
    return;
  }
  if (yield_below_reminder_popup(rt, widget)) return;
  if (yield_below_tray_overflow(rt, widget)) {
    if (!rt.day_tray_overflow_yield.exchange(true)) rt.debug("tray overflow yield -> widget kept visible below popup");
    return;
  }
  if (rt.day_tray_overflow_yield.exchange(false)) rt.debug("tray overflow yield -> ended");
  if (Hwnd anchor = popup_anchor(rt, widget); anchor && place_below_if_above(d, widget, anchor)) {
    arm_popup_yield_hold(rt);
    if (!rt.day_popup_yield_active.exchange(true)) rt.debug("popup yield -> widget kept visible below popup");
    return;
  }
  // The last placement stands until the hold runs out; then the yield ends and the place is
  // decided anew.
  if (rt.day_popup_yield_active.load() && popup_yield_hold_active(rt)) return;
  if (rt.day_popup_yield_active.exchange(false)) rt.debug("popup yield -> ended");
  if (elevated) place_elevated(rt, widget);
  else place_on_desk(rt, widget);
}

LResult day_widget_wnd_proc(WidgetRuntime& rt, Hwnd hwnd, Msg msg, WParam wp, LParam lp) {
  bool protect = day_protection_on(rt);
  auto forward = [&] {
    auto prev = rt.day_prev_wndproc.load();
    return prev ? rt.desktop.call_window_proc(prev, hwnd, msg, wp, lp) : LResult{0};
  };
  switch (msg) {
    case kWmSysCommand:
      // The system uses the low bits of wp itself, so they are masked off before the comparison.
      if ((wp & kScCommandMask) == kScMinimize && protect) return 0;
      return forward();
    case kWmWindowPosChanging:
      if (protect && lp) {
        auto* pos = record_of<WindowPos>(lp);
        // A hide request is rewritten to neither hide, move nor resize, and the previous procedure
        // sees the edited record.
        if (pos->flags & kSwpHideWindow) {
          pos->flags = (pos->flags & ~(kSwpHideWindow | kSwpNoMove | kSwpNoSize)) | kSwpNoMove | kSwpNoSize;
        }
      }
      return forward();
    case kWmSize:
      // Catches a minimize that did not come through the system command, restoring the window
      // before the message is forwarded.
      if (wp == kSizeMinimized && protect) rt.desktop.show_window(hwnd, kSwRestore);
      return forward();
    case kWmTimer:
      if (wp == kDayTimerId) {
        day_tick(rt, hwnd);
        return 0;
      }
      return forward();
    default: return forward();
  }
}

WndProc day_widget_wnd_proc(WidgetRuntime& rt) { return rt.day_proc; }

}  // namespace norlet::widgets
