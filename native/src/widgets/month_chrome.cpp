/*
 * Keeps the month window free of a native caption and places it below companion windows that
 * overlap it. The style guards read the current bits, write only when some are wrong and then
 * announce a frame change. The lock filters the companion handles, takes the first one whose
 * rectangle meets the month's and restacks the month against it. State lives in atomics of
 * WidgetRuntime, where an exchange on the overlap flag limits logging to the start and end of a
 * lock.
 */
#include "widgets/month_chrome.h"

#include <array>
#include <cstdio>

#include "core/neighbours.h"
#include "platform/window_classes.h"
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets {

using namespace platform;

namespace {
const char* yes(bool b) { return b ? "true" : "false"; }

std::string hex4(std::uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04x", value);
  return buf;
}

std::string optional_result(std::optional<LResult> r) {
  return r ? "Some(" + std::to_string(*r) + ")" : "None";
}

// The zeros are no real position or size; kFrameOnly has to tell the window manager to ignore
// them. Windows keeps cached frame data after a style write, so both style guards call this
// afterwards.
void frame_changed(Desktop& d, Hwnd h) { d.set_window_pos(h, 0, 0, 0, 0, 0, kFrameOnly); }
}  // namespace

std::string hex8(std::uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", value);
  return buf;
}

// A message without a case of its own is logged as INSTALL, so the number printed beside the name
// is what identifies it.
const char* month_message_name(Msg msg) {
  switch (msg) {
    case kWmActivate: return "WM_ACTIVATE";
    case kWmSetFocus: return "WM_SETFOCUS";
    case kWmKillFocus: return "WM_KILLFOCUS";
    case kWmStyleChanging: return "WM_STYLECHANGING";
    case kWmNcCalcSize: return "WM_NCCALCSIZE";
    case kWmNcActivate: return "WM_NCACTIVATE";
    case kWmDwmCompositionChanged: return "WM_DWMCOMPOSITIONCHANGED";
    default: return "INSTALL";
  }
}

void log_month_chrome_diagnostics(WidgetRuntime& rt, Hwnd month, std::string_view stage, Msg msg, WParam wp,
                                  std::optional<LResult> result) {
  // The counter is raised before the test, so concurrent callers each get their own number: 0 to
  // 159 are logged, 160 and above return before any window query.
  if (rt.month_chrome_log_count.fetch_add(1) >= kMonthChromeLogCap) return;
  auto& d = rt.desktop;
  std::uint32_t style = d.style(month);
  // An unreadable rectangle is logged as 0x0 instead of dropping the line. The nc figure is window
  // minus client: 800x600 with a client of 784x561 gives nc=16x39.
  auto window = d.window_rect(month).value_or(Rect{});
  auto client = d.client_rect(month).value_or(Rect{});
  rt.debug("[month-chrome-v3] pid=" + std::to_string(d.own_process_id()) + " hwnd=0x" + hex(month) +
           " stage=" + std::string(stage) + " msg=" + month_message_name(msg) + "(0x" + hex4(msg) + ") wp=0x" +
           hex(wp) + " result=" + optional_result(result) + " embedded=" + yes(rt.month_embedded.load()) +
           " elevated=" + yes(rt.month_elevated.load()) + " style=0x" + hex8(style) + " forbidden=0x" +
           hex8(style & kMonthForbiddenStyle) + " exstyle=0x" + hex8(d.ex_style(month)) +
           " window=" + std::to_string(window.width()) + "x" + std::to_string(window.height()) +
           " client=" + std::to_string(client.width()) + "x" + std::to_string(client.height()) +
           " nc=" + std::to_string(window.width() - client.width()) + "x" +
           std::to_string(window.height() - client.height()) + " foreground=0x" + hex(d.foreground()));
}

void month_chrome_guard(WidgetRuntime& rt, Hwnd month) {
  auto& d = rt.desktop;
  d.dwm_set_attribute(month, kDwmwaNcRenderingPolicy, kDwmncrpDisabled);
  std::uint32_t style = d.style(month);
  // Writing only when a forbidden bit is set keeps repeated calls from causing needless style and
  // frame messages. For example 0x00CF0000 becomes 0x00040000, which leaves just the sizing frame.
  if (style & kMonthForbiddenStyle) {
    d.set_style(month, sanitized_month_style(style));
    frame_changed(d, month);
  }
}

void restore_embedded_month_exstyle(WidgetRuntime& rt, Hwnd month) {
  if (!rt.month_embedded.load()) return;
  auto& d = rt.desktop;
  std::uint32_t old_ex = d.ex_style(month);
  // Both bits must be present to return here; if one is missing, the OR below adds it and leaves
  // the other extended bits alone.
  if ((old_ex & kMonthEmbeddedExStyle) == kMonthEmbeddedExStyle) return;
  std::uint32_t new_ex = old_ex | kMonthEmbeddedExStyle;
  d.set_ex_style(month, new_ex);
  frame_changed(d, month);
  rt.debug("[month-chrome-v3] restored embedded exstyle 0x" + hex8(old_ex) + " -> 0x" + hex8(new_ex));
}

bool foreground_is_desk_widget_or_desktop(const Desktop& d) {
  Hwnd fg = d.foreground();
  if (!fg) return false;
  // The property is put on the month when it becomes embedded, so a marked widget is recognised
  // without knowing its class; only unmarked windows need the class lookup.
  if (d.get_prop(fg, kDeskWidgetProp)) return true;
  auto cls = read_class(d, fg);
  return cls && (*cls == kClassProgman || *cls == kClassWorkerW);
}

// Rejects a missing, destroyed, invisible or skipped candidate and the month itself. With no
// visible icon list, or no separate root above it, there is nothing to compare with and the
// candidate counts as in front; otherwise the stacking against the list's root window decides.
bool companion_in_front_of_desktop(const WidgetRuntime& rt, Hwnd month, Hwnd candidate, bool skip) {
  auto& d = rt.desktop;
  if (!candidate || candidate == month || skip || !d.is_window(candidate) || !d.is_visible(candidate)) return false;
  Hwnd list = find_desktop_list_view(d);
  if (!list || !d.is_visible(list)) return true;
  Hwnd root = d.ancestor(list, kGaRoot);
  if (!root || root == candidate) return true;
  return !is_above(d, candidate, root);
}

bool set_month_resizable(framework::App&, framework::Window& month, bool on) { return month.set_resizable(on); }

bool lock_month_below_foreground_widget(WidgetRuntime& rt, Hwnd month) {
  auto& d = rt.desktop;
  // Returns false so that callers can end with it directly; the exchange logs the end once, not on
  // every pass without an overlap.
  auto end_lock = [&] {
    if (rt.month_overlap_locked.exchange(false)) rt.debug("[widget-z] month/foreground-widget overlap ended");
    return false;
  };
  struct Candidate {
    const char* name;
    Hwnd hwnd;
  };
  // Checked in this order: the first that overlaps is the target.
  std::array<Candidate, 3> candidates{{
      {"habit-workbench", rt.habit_workbench_hwnd.load()},
      {"task-detail", neighbours::team()->team_task_detail_hwnd()},
      {"day", rt.day_hwnd.load()},
  }};
  bool day_hidden = rt.day_user_hidden.load();
  bool any = false;
  for (auto& c : candidates) {
    bool skip = std::string_view(c.name) == "day" && day_hidden;
    // Rejected handles become 0 in place, which keeps the order of preference for the overlap
    // search below.
    if (!companion_in_front_of_desktop(rt, month, c.hwnd, skip)) c.hwnd = 0;
    any = any || c.hwnd;
  }
  if (!any) return end_lock();
  auto own = d.window_rect(month);
  // Without the month's rectangle no overlap can be judged, so the lock flag keeps its last value.
  if (!own) return false;
  const Candidate* target = nullptr;
  for (auto& c : candidates) {
    if (!c.hwnd) continue;
    auto r = d.window_rect(c.hwnd);
    if (r && rects_overlap(*own, *r)) {
      target = &c;
      break;
    }
  }
  if (!target) return end_lock();
  // Passing the target as the insert-after window puts the month directly beneath it; kKeepPlace
  // has to make the zero position and size ignored.
  if (is_above(d, target->hwnd, month)) d.set_window_pos(month, target->hwnd, 0, 0, 0, 0, kKeepPlace);
  // Logs only the change from free to locked; a switch to another target during a lock adds no
  // line.
  if (!rt.month_overlap_locked.exchange(true)) {
    rt.debug(std::string("[widget-z] overlap -> month locked below ") + target->name + " target=0x" +
             hex(target->hwnd) + " month=0x" + hex(month));
  }
  return true;
}

}  // namespace norlet::widgets
