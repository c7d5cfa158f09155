// Moves that put a widget in its place: bottom, top, below a popup, and the
// raises that bring it back above the desktop after Win+D.
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets {

using namespace platform;

namespace {
// What the window manager reports when a call names a window that is gone.
constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;
const char* yes(bool b) { return b ? "true" : "false"; }
}  // namespace

// Leaving the topmost band comes first, then the move to the very end of the z-order. Neither
// result is checked, so a handle whose window is gone changes nothing.
void push_window_to_bottom(Desktop& d, Hwnd hwnd) {
  d.set_window_pos(hwnd, kHwndNoTopmost, 0, 0, 0, 0, kKeepPlace);
  d.set_window_pos(hwnd, kHwndBottom, 0, 0, 0, 0, kKeepPlace);
}

// The z-order is set before the window is shown, so a hidden one appears already topmost. Showing
// uses the variant that leaves activation where it is.
void raise_topmost_noactivate(Desktop& d, Hwnd hwnd) {
  d.set_window_pos(hwnd, kHwndTopmost, 0, 0, 0, 0, kKeepPlace);
  if (!d.is_visible(hwnd)) d.show_window(hwnd, kSwShowNa);
}

// Dropping topmost has no effect on a window that is already an ordinary one, so the second call
// is what lifts such a window to the head of the ordinary band.
void raise_to_top_notopmost(Desktop& d, Hwnd hwnd) {
  d.set_window_pos(hwnd, kHwndNoTopmost, 0, 0, 0, 0, kKeepPlace);
  d.set_window_pos(hwnd, kHwndTop, 0, 0, 0, 0, kKeepPlace);
}

// The bit is ORed in, so the other extended styles survive. The zero insert-after handle is
// ignored because kFrameOnly contains the no-z-order flag; the call is there to make the window
// manager take up the changed style.
void restore_no_activate(Desktop& d, Hwnd hwnd) {
  if (!d.is_window(hwnd)) return;
  d.set_ex_style(hwnd, d.ex_style(hwnd) | kWsExNoActivate);
  d.set_window_pos(hwnd, 0, 0, 0, 0, 0, kFrameOnly);
}

// The window manager inserts a window directly beneath the one named as insert-after, so passing
// the target puts the widget just under it. A dead target is refused here, while a dead widget
// shows up as a false result of the call.
bool place_widget_below(Desktop& d, Hwnd widget, Hwnd target) {
  if (!widget || !target || widget == target || !d.is_window(target)) return false;
  return d.set_window_pos(widget, target, 0, 0, 0, 0, kKeepPlace);
}

bool place_below_if_above(Desktop& d, Hwnd widget, Hwnd anchor) {
  if (!widget || !anchor || widget == anchor || !d.is_window(widget) || !d.is_window(anchor)) return false;
  // The walk goes up from the anchor looking for the widget. Not meeting it counts as success
  // without a move, which spares needless z-order changes on repeated calls.
  if (!is_above(d, anchor, widget)) return true;
  return d.set_window_pos(widget, anchor, 0, 0, 0, 0, kKeepPlace);
}

// The result tells whether a popup overlaps, not whether the move worked. The hold is armed before
// the move and stays armed if that fails. The exchange limits the log line to the change from
// false to true, so repeated yields stay quiet.
bool yield_below_reminder_popup(WidgetRuntime& rt, Hwnd widget) {
  auto [overlap, popup] = overlaps_active_reminder_popup(rt, widget);
  if (!overlap) return false;
  arm_popup_yield_hold(rt);
  if (rt.desktop.set_window_pos(widget, popup, 0, 0, 0, 0, kKeepPlace) && !rt.day_popup_yield_active.exchange(true)) {
    rt.debug("active reminder popup yield -> widget kept visible below popup");
  }
  return true;
}

bool yield_below_tray_overflow(WidgetRuntime& rt, Hwnd widget) {
  auto [overflow, flyout] = foreground_is_tray_overflow(rt.desktop);
  if (!overflow || flyout == widget) return false;
  return rt.desktop.set_window_pos(widget, flyout, 0, 0, 0, 0, kKeepPlace);
}

void arm_popup_yield_hold(WidgetRuntime& rt) {
  // Armed at 10000 ms, the hold runs to 12500: popup_yield_hold_active still answers true at 12500
  // and false at 12501. Arming again replaces the old end.
  rt.popup_yield_until_ms.store(rt.desktop.clock().now_ms() + kPopupYieldHoldMs);
}

// Takes the widget out of the topmost band and puts it back, then probes whether the desktop root
// is still above it. True needs both moves to succeed and the probe to be negative; the widget is
// then left topmost.
bool win_d_rescue_raise(WidgetRuntime& rt, Hwnd widget, std::string_view view) {
  std::string v(view);
  if (!widget) {
    rt.debug("[win-d-rescue] view=" + v + " rejected null hwnd");
    return false;
  }
  auto& d = rt.desktop;
  if (!d.is_visible(widget)) d.show_window(widget, kSwShowNa);
  // The code is inferred, not read from the system: a failed call on a window that still exists
  // reports 0, and only a vanished window gives 1400. It is taken right after each move, so the
  // log tells which one met the dead handle.
  auto error_of = [&](bool ok) { return ok || d.is_window(widget) ? 0u : kErrorInvalidWindowHandle; };
  bool notopmost_ok = d.set_window_pos(widget, kHwndNoTopmost, 0, 0, 0, 0, kKeepPlace);
  auto notopmost_error = error_of(notopmost_ok);
  bool topmost_ok = d.set_window_pos(widget, kHwndTopmost, 0, 0, 0, 0, kKeepPlace);
  auto topmost_error = error_of(topmost_ok);
  bool still_below = desktop_root_above(rt, widget);
  if (notopmost_ok && topmost_ok && !still_below) return true;
  rt.debug("[win-d-rescue] view=" + v + " hwnd=" + std::to_string(widget) + " notopmost_ok=" + yes(notopmost_ok) +
           " notopmost_error=" + std::to_string(notopmost_error) + " topmost_ok=" + yes(topmost_ok) +
           " topmost_error=" + std::to_string(topmost_error) + " still_below=" + yes(still_below));
  return false;
}

// Tries the gentlest move first: directly below the popup. Only if that fails, or leaves the
// widget under the desktop root, does it use the forced raise. Without an anchor it goes straight
// to the raise.
FallbackRaise popup_yield_fallback_raise(WidgetRuntime& rt, Hwnd widget, bool anchor_present, Hwnd anchor,
                                         std::string_view view) {
  if (!anchor_present) return {"force-raise", 0, win_d_rescue_raise(rt, widget, view)};
  auto& d = rt.desktop;
  bool placed = place_widget_below(d, widget, anchor);
  if (placed && !desktop_root_above(rt, widget)) return {"popup-yield", anchor, true};
  bool raised = win_d_rescue_raise(rt, widget, view);
  bool popup_safe = true;
  // The forced raise may have lifted the widget over the popup, so it is put back below. That can
  // sink it under the desktop root again, hence the fresh probe on the next line.
  if (is_above(d, anchor, widget)) popup_safe = place_widget_below(d, widget, anchor);
  bool still_below = desktop_root_above(rt, widget);
  bool ok = !(still_below || !(popup_safe && raised));
  if (!ok) {
    rt.debug("[win-d-rescue] view=" + std::string(view) + " popup-fallback anchor=" + std::to_string(anchor) +
             " placed_directly=" + yes(placed) + " raised=" + yes(raised) + " popup_safe=" + yes(popup_safe) +
             " still_below=" + yes(still_below));
  }
  return {"popup-yield-fallback-raise", anchor, ok};
}

// Each exchange reads and clears its flag in one step, so a second call finds both false and logs
// nothing.
void end_show_desktop_episode(WidgetRuntime& rt) {
  bool had_show = rt.day_had_show_desktop.exchange(false);
  bool had_rescue = rt.day_had_explicit_rescue.exchange(false);
  if (had_show || had_rescue) {
    rt.debug(std::string("[display-desktop-end] view=desktop-day had_show_desktop=") + yes(had_show) +
             " had_explicit_rescue=" + yes(had_rescue));
  }
}

}  // namespace norlet::widgets
