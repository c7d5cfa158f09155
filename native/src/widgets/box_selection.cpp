/*
 * Decides what mouse buttons and keys do on the desktop and the embedded month window:
 * double-clicks on icons beneath the month, box selection of note cards, and keys acting on that
 * selection. A press goes to button_down_swallowed, movement to marquee_track and the release to
 * button_up_swallowed; a true result means the event is to be kept from its target. The steps
 * share their state through WidgetRuntime. Work on notes is spawned on the async runtime, and a
 * double-click is forwarded on a separate thread.
 */
#include "platform/window_classes.h"
#include "widgets/box_selection.h"

#include <algorithm>
#include <cstdlib>

#include "widgets/input_hooks.h"
#include "widgets/month_geometry.h"
#include "widgets/window_styles.h"

namespace norlet::widgets {

using namespace platform;

namespace {

// The notes subsystem's tasks run on the async runtime; the hook only starts them.
template <class Fn>
void start_note_task(WidgetRuntime& rt, Fn fn) {
  // Without an application the task is silently dropped.
  framework::App* app = rt.app();
  if (!app) return;
  app->runtime().spawn([app, fn] { fn(*app); });
}

bool month_takes_input(const WidgetRuntime& rt, Hwnd root) {
  Hwnd month = rt.month_embedded_hwnd.load();
  // An elevated month window is an ordinary click target, so only the embedded one counts.
  return rt.month_embedded.load() && month && root == month && !rt.month_elevated.load();
}

bool desktop_surface(const Desktop& d, Hwnd under) {
  auto cls = read_class(d, under);
  return cls && (*cls == kClassListView || *cls == kClassProgman || *cls == kClassWorkerW);
}

}  // namespace

bool point_on_desktop_icon(const WidgetRuntime& rt, Point p) {
  auto rects = rt.month_icon_rects.get();
  return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.contains(p); });
}

void marquee_track(WidgetRuntime& rt, Point p) {
  if (!rt.marquee_tracking.load()) return;
  auto m = rt.marquee_state.get();
  // Movement must exceed the slop on one axis. Once set, `moved` stays set until the next press,
  // even if the pointer returns to its start.
  if (std::abs(p.x - m.start_x) > kMarqueeSlop || std::abs(p.y - m.start_y) > kMarqueeSlop) {
    m.moved = true;
    rt.marquee_state.set(m);
  }
}

bool button_down_swallowed(WidgetRuntime& rt, Point p, std::uint32_t time) {
  auto& d = rt.desktop;
  Hwnd under = d.window_from_point(p);
  Hwnd root = under ? d.ancestor(under, kGaRoot) : 0;
  bool through_month = month_takes_input(rt, root);
  bool armed = false;
  if (through_month && point_in_month_header(d, rt.month_embedded_hwnd.load(), p.x, p.y)) {
    rt.month_header_grace_ticks.store(kMonthHeaderGraceTicks);
    rt.debug("[month-header-input-v1] armed from low-level hook screen=(" + std::to_string(p.x) + "," +
             std::to_string(p.y) + ")");
    armed = true;
  }
  // A press that armed the header is not also an icon click.
  bool on_icon = through_month && !armed && point_on_desktop_icon(rt, p);
  std::uint32_t t = std::max(d.double_click_time(), kMinDoubleClickMs);
  int dx = std::max(d.system_metric(kSmCxDoubleClk), kMinDoubleClickSpan);
  int dy = std::max(d.system_metric(kSmCyDoubleClk), kMinDoubleClickSpan);
  bool completed = false;
  {
    auto last = rt.month_icon_last_click.get();
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms. The
    // span is centred on the first click, so a width of 4 allows 2 pixels either way.
    if (on_icon && last.valid && time - last.time <= t && std::abs(p.x - last.x) <= dx / 2 &&
        std::abs(p.y - last.y) <= dy / 2) {
      completed = true;
      // Uses up the pair, so a third quick click starts a new one.
      last.valid = false;
    } else if (on_icon) {
      last = {time, p.x, p.y, true};
    } else {
      // A press anywhere else breaks the pair.
      last.valid = false;
    }
    rt.month_icon_last_click.set(last);
  }
  if (completed) {
    // The second press is swallowed and starts no box. Forwarding waits for the release, which
    // finds the position stored here.
    rt.marquee_tracking.store(false);
    rt.month_icon_dblclick_pending.set({1, p.x, p.y});
    return true;
  }
  // Any left press clears the highlight.
  if (rt.note_selection_present.exchange(false)) {
    // The exchange lets one press start one reset, however many follow.
    start_note_task(rt, [](framework::App& app) { neighbours::notes()->note_card_hover_reset(app); });
  }
  if (under && desktop_surface(d, under)) {
    // A box can start only on the desktop's own windows. The press still reaches them, as the
    // result is false.
    rt.marquee_state.set({p.x, p.y, false});
    rt.marquee_tracking.store(true);
  }
  return false;
}

bool button_up_swallowed(WidgetRuntime& rt, Point p) {
  auto pending = rt.month_icon_dblclick_pending.take();
  if (pending.pending == 1) {
    // Off the hook thread, on one of the widgets' threads that the
    // application joins on its way out.
    rt.threads.start([&rt, at = Point{pending.x, pending.y}] { forward_icon_double_click(rt, at); });
    // Its press was swallowed, so the release must be too, or the target would see a button-up
    // without a button-down.
    return true;
  }
  if (!rt.marquee_tracking.exchange(false)) return false;
  auto m = rt.marquee_state.get();
  if (m.moved && rt.app()) {
    // The drag may run in any direction: from (300,200) to (100,250) the box spans (100,200) to
    // (300,250).
    Rect box{std::min(m.start_x, p.x), std::min(m.start_y, p.y), std::max(m.start_x, p.x), std::max(m.start_y, p.y)};
    // The keys act on the selection only once the task says what it caught.
    start_note_task(rt, [box](framework::App& app) {
      auto ids = neighbours::notes()->select_note_cards_in_rect(app, box);
      bool any = !ids.empty();
      auto& state = widget_runtime(app);
      state.note_selection_ids.set(std::move(ids));
      // Set after the ids, so whoever sees the flag finds the list already stored.
      state.note_selection_present.store(any);
    });
  }
  return false;
}

bool selection_key_swallowed(WidgetRuntime& rt, int vk) {
  // With another window in front the key belongs to that window: the highlight is dropped and the
  // key passes.
  if (!foreground_is_shell_or_taskbar(rt.desktop)) {
    if (rt.note_selection_present.exchange(false))
      start_note_task(rt, [](framework::App& app) { neighbours::notes()->note_card_hover_reset(app); });
    return false;
  }
  if (vk == kVkBack || vk == kVkDelete) {
    rt.note_selection_present.store(false);
    // The task gets its own copy of the ids, so a later selection does not change what it closes.
    auto ids = rt.note_selection_ids.get();
    start_note_task(rt, [ids](framework::App& app) { neighbours::notes()->close_selected_note_cards(app, ids); });
    // The desktop would act on its own selected icons otherwise.
    return true;
  }
  if (vk == kVkEscape) {
    rt.note_selection_present.store(false);
    // Escape clears the highlight but is still passed on.
    start_note_task(rt, [](framework::App& app) { neighbours::notes()->note_card_hover_reset(app); });
  }
  return false;
}

void forward_icon_double_click(WidgetRuntime& rt, Point p) {
  auto& d = rt.desktop;
  Hwnd month = rt.month_embedded_hwnd.load();
  // Runs after the release on another thread, so the month's state and the point are checked
  // again.
  if (!rt.month_embedded.load() || !month || rt.month_elevated.load()) return;
  if (point_in_month_header(d, month, p.x, p.y) || !point_on_desktop_icon(rt, p)) return;
  Hwnd lv = find_desktop_list_view(d);
  if (!lv || !d.is_window(lv)) return;
  // From screen coordinates (window 0) to the list view's client area, which mouse messages use.
  auto client = d.map_window_points(0, lv, p);
  if (!client) return;
  // 16 bits each: a monitor left of or above the primary gives negative values.
  LParam lp = make_lparam(client->x, client->y);
  // The message order of a real double-click. The chain stops at the first post that fails, and
  // `posted` reports it.
  bool posted = d.post_message(lv, kWmLButtonDown, kMkLButton, lp) && d.post_message(lv, kWmLButtonUp, 0, lp) &&
                d.post_message(lv, kWmLButtonDblClk, kMkLButton, lp) && d.post_message(lv, kWmLButtonUp, 0, lp);
  rt.debug("[month-icons-v2] forward double-click screen=(" + std::to_string(p.x) + "," + std::to_string(p.y) +
           ") listview_client=(" + std::to_string(client->x) + "," + std::to_string(client->y) +
           ") posted=" + (posted ? "true" : "false"));
}

}  // namespace norlet::widgets
