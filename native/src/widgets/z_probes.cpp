// Probes of the z-order around a widget and of the foreground window.
#include "widgets/z_probes.h"

#include <algorithm>
#include <array>

#include "framework/window.h"
#include "platform/window_classes.h"
#include "widgets/window_styles.h"

namespace norlet::widgets {

using namespace platform;

namespace {

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view cls) {
  return std::find(list.begin(), list.end(), cls) != list.end();
}

// A foreground window of one of these classes does not count as taking input away from the day
// widget; see foreground_keeps_day_input.
constexpr std::array<std::string_view, 8> kInputMethods = {
    kClassIme, kClassSogouUi, kClassMsctfIme, kClassSogouStatus, kClassSogouTsf, kClassCandidate, kClassCicero,
    kClassImeCandidateHost,
};
constexpr std::array<std::string_view, 2> kDesktopShell = {kClassProgman, kClassWorkerW};
constexpr std::array<std::string_view, 2> kTrayOverflow = {kClassTrayOverflowXaml, kClassTrayOverflow};
// Windows of the shell that are never "an application".
constexpr std::array<std::string_view, 6> kNotApplications = {
    kClassProgman, kClassWorkerW, kClassTray, kClassSecondaryTray, kClassTrayOverflow, kClassCoreWindow,
};
constexpr std::array<std::string_view, 3> kShellFront = {kClassTray, kClassProgman, kClassWorkerW};

// An attribute that cannot be read counts as not cloaked.
bool cloaked(const Desktop& d, Hwnd h) { return d.dwm_get_attribute(h, kDwmwaCloaked).value_or(0) != 0; }
bool shown(const Desktop& d, Hwnd h) { return d.is_visible(h) && !d.is_iconic(h) && !cloaked(d, h); }

}  // namespace

// The walk begins with the window above `from`, so a window is not above itself. With A, B, C from
// top to bottom, is_above(C, A) is true and is_above(A, C) false. The step limit ends the walk
// even if the order keeps changing meanwhile.
bool is_above(const Desktop& d, Hwnd from, Hwnd target) {
  Hwnd h = from;
  for (int step = 0; step < kZWalkLimit; ++step) {
    h = d.prev_window(h);
    if (!h) return false;
    if (h == target) return true;
  }
  return false;
}

// True means the widget is hidden beneath the desktop. With no icon view, or with its root window
// invisible, there is nothing to be beneath and the answer is false.
bool desktop_root_above(const WidgetRuntime& rt, Hwnd widget) {
  auto& d = rt.desktop;
  Hwnd list = find_desktop_list_view(d);
  Hwnd root = list ? d.ancestor(list, kGaRoot) : 0;
  if (!root || !d.is_visible(root) || root == widget) return false;
  return is_above(d, widget, root);
}

std::pair<bool, Hwnd> find_popup_anchor(const WidgetRuntime& rt, Hwnd widget) {
  Hwnd window = 0;
  // The handle is filled in only on a hit, so a zero handle below means that no popup covers the
  // widget.
  bool hit = widget_cover_ratio(rt, widget, kCoverThreshold, {.popups_only = true}, &window);
  if (!window) return {false, 0};
  auto& d = rt.desktop;
  Hwnd list = find_desktop_list_view(d);
  Hwnd root = list ? d.ancestor(list, kGaRoot) : 0;
  // A popup that itself lies under the desktop root is no use as an anchor: placing the widget
  // below it would bury the widget too. The handle is still returned, with false.
  if (root && d.is_visible(root) && root != window && is_above(d, window, root)) return {false, window};
  return {hit, window};
}

// The foreground handle is returned whether or not its class matches, so callers must test the
// flag first.
std::pair<bool, Hwnd> foreground_is_tray_overflow(const Desktop& d) {
  Hwnd fg = d.foreground();
  auto cls = read_class(d, fg);
  return {cls && one_of(kTrayOverflow, *cls), fg};
}

bool foreground_is_desktop_shell(const Desktop& d) {
  auto cls = read_class(d, d.foreground());
  return cls && one_of(kDesktopShell, *cls);
}

bool foreground_is_own_noactivate(const Desktop& d) {
  Hwnd fg = d.foreground();
  if (!fg || !d.is_window(fg)) return false;
  return d.window_thread_process_id(fg).second == d.own_process_id() && (d.ex_style(fg) & kWsExNoActivate);
}

// No foreground at all, as during a switch between windows, counts as input kept, but a foreground
// window whose class cannot be read does not.
bool foreground_keeps_day_input(const Desktop& d, Hwnd widget) {
  Hwnd fg = d.foreground();
  if (!fg || fg == widget) return true;
  auto cls = read_class(d, fg);
  return cls && one_of(kInputMethods, *cls);
}

bool maximized_foreground_covers(const Desktop& d, Hwnd widget) {
  Hwnd fg = d.foreground();
  if (!fg || fg == widget || !d.is_window(fg) || !shown(d, fg) || !d.is_zoomed(fg)) return false;
  // Desk-level windows, tool windows and windows that refuse activation are not counted as
  // covering applications, even when maximized.
  if (d.get_prop(fg, kDeskWidgetProp) || (d.ex_style(fg) & (kWsExToolWindow | kWsExNoActivate))) return false;
  auto cls = read_class(d, fg).value_or("");
  if (one_of(kNotApplications, cls) || cls == kClassTrayOverflowXaml) return false;
  auto a = window_visual_rect(d, fg);
  auto b = window_visual_rect(d, widget);
  if (!a || !b || off_screen(*b)) return false;
  // Each side is clamped at zero before multiplying; otherwise two negative sides of disjoint
  // rectangles would give a positive area.
  long long iw = std::max(0, std::min(a->right, b->right) - std::max(a->left, b->left));
  long long ih = std::max(0, std::min(a->bottom, b->bottom) - std::max(a->top, b->top));
  long long area = static_cast<long long>(b->width()) * b->height();
  // A 400 by 300 widget has an area of 120000, so an overlap of 40 by 30, or 1200, gives 0.01 and
  // just counts, while 30 by 30 gives 0.0075 and does not. The area test also prevents a division
  // by zero.
  return area > 0 && static_cast<double>(iw * ih) / static_cast<double>(area) >= kCoverThreshold;
}

// Position in the z-order alone decides: the application found need not overlap the widget.
// Hidden, minimized and cloaked windows are passed over, as are framework windows, tool windows
// and those that refuse activation.
bool app_window_above(const Desktop& d, Hwnd widget) {
  Hwnd h = widget;
  for (int step = 0; step < kZWalkLimit; ++step) {
    h = d.prev_window(h);
    if (!h) return false;
    if (!shown(d, h)) continue;
    auto cls = read_class(d, h).value_or("");
    if (one_of(kNotApplications, cls) || cls == framework::kFrameworkWindowClass) continue;
    if (d.ex_style(h) & (kWsExToolWindow | kWsExNoActivate)) continue;
    return true;
  }
  return false;
}

// Overlap is judged from the rectangles alone, whichever window is on top. A popup that is gone or
// hidden is unregistered on the way, which is why this probe takes the runtime state as mutable.
std::pair<bool, Hwnd> overlaps_active_reminder_popup(WidgetRuntime& rt, Hwnd widget) {
  auto& d = rt.desktop;
  Hwnd popup = rt.active_reminder_popup_hwnd.load();
  if (!popup || popup == widget) return {false, popup};
  if (!d.is_window(popup) || !d.is_visible(popup)) {
    // Only the handle seen is cleared: a newer popup stays registered.
    rt.active_reminder_popup_hwnd.compare_exchange_strong(popup, 0);
    return {false, 0};
  }
  auto pr = d.window_rect(popup);
  auto wr = d.window_rect(widget);
  if (!pr || !wr || off_screen(*pr)) return {false, popup};
  return {rects_overlap(*pr, *wr), popup};
}

bool popup_yield_hold_active(const WidgetRuntime& rt) {
  // 0: never armed (the monotonic clock may itself start at 0).
  auto until = rt.popup_yield_until_ms.load();
  return until != 0 && until >= rt.desktop.clock().now_ms();
}

namespace {
// The first visible window that is not a widget, walking in one direction.
Hwnd first_other(const Desktop& d, Hwnd from, int relation, Hwnd day, Hwnd month) {
  // The walk starts beside `from`, so that window is not a candidate itself.
  Hwnd h = from;
  for (int step = 0; step < kZWalkLimit; ++step) {
    h = d.get_window(h, relation);
    if (!h) return 0;
    if (h == day || h == month || !d.is_visible(h)) continue;
    return h;
  }
  return 0;
}
bool is_shell_front(const Desktop& d, Hwnd h) {
  auto cls = read_class(d, h);
  return cls && one_of(kShellFront, *cls);  // an unreadable class counts as an application
}
}  // namespace

// A foreground window other than the two widgets decides alone: false for the shell, true for the
// rest. If a widget is in front, its nearest visible neighbours decide, first below, then above.
// With day in front, month next and an editor after it, month is skipped and the editor gives
// true; with the desktop below and the taskbar above, the answer is false.
bool foreground_is_widget_or_shell(const Desktop& d, Hwnd day, Hwnd month) {
  Hwnd fg = d.foreground();
  if (!fg) return false;
  // A zero day or month handle cannot match here, since the foreground is known to be nonzero.
  if (fg != day && fg != month) return !is_shell_front(d, fg);
  if (Hwnd below = first_other(d, fg, kGwHwndNext, day, month); below && !is_shell_front(d, below)) return true;
  Hwnd above = first_other(d, fg, kGwHwndPrev, day, month);
  return above && !is_shell_front(d, above);
}

bool application_in_front(const Desktop& d, Hwnd day, Hwnd month) { return foreground_is_widget_or_shell(d, day, month); }

}  // namespace norlet::widgets
