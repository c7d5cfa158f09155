/*
 * Builds, places, parks and brings back the day widget. Closing it does not destroy the window: it
 * is moved off the screen and its place saved, so the next open finds it and takes the restore
 * path instead of building. The saved position and the user-hidden flag link those two paths. Work
 * that may not succeed straight after showing, such as placement and transparent composition, is
 * repeated from a background thread that posts to the main thread. Both paths announce visibility
 * through the same event.
 */
#include "widgets/day_lifecycle.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "window_kit/child_app_state.h"
#include "window_kit/window_helpers.h"
#include "widgets/companions.h"
#include "widgets/day_wnd_proc.h"
#include "widgets/neighbour_slots.h"
#include "widgets/promotion.h"
#include "widgets/reconcile.h"
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets {

using namespace platform;

namespace {

// Each delay counts from the previous attempt, so these fall about 150, 550 and 1450 ms after the
// start.
constexpr std::uint64_t kPlacementRetryMs[] = {150, 400, 900};
constexpr std::uint64_t kComposeRetryMs[] = {200, 500, 1000};
constexpr std::uint64_t kRestoreRetryMs[] = {120, 350, 800};

// Moving the window by one pixel and back makes the compositor repaint a
// transparent web view that it drew empty.
void nudge(framework::Window& day) {
  auto r = day.outer_rect();
  if (!r) return;
  day.set_position(r->left + 1, r->top);
  day.set_position(r->left, r->top);
}

// Three attempts, each after its delay, each made on the main thread.
template <class Attempt>
void start_retries(framework::App& app, const std::uint64_t (&delays)[3], Attempt attempt,
                   std::shared_ptr<std::atomic<bool>> done = nullptr) {
  auto& rt = widget_runtime(app);
  rt.threads.start([&app, &rt, &delays, attempt, done] {
    for (auto delay : delays) {
      // Checked before each wait, so a finished job posts no further attempts. Callers without a
      // flag get all three.
      if (done && done->load()) return;
      // A false return from the sleep ends the thread without posting again.
      if (!rt.threads.sleep(delay)) return;
      (void)app.post_main(attempt);
    }
  });
}

// The widget is never focused when shown: the foreground stays where it was.
bool show_unfocused(framework::App& app, framework::Window& day) {
  Hwnd before = app.desktop().foreground();
  bool shown = day.show();
  // Gives the foreground back only if showing the day took it; a day that was already in front
  // stays there.
  if (shown && before != day.hwnd() && app.desktop().foreground() == day.hwnd()) app.desktop().set_foreground(before);
  return shown;
}

std::string position_text(const std::optional<Position>& p) {
  if (!p) return "None";
  return "Some((" + std::to_string(p->first) + ", " + std::to_string(p->second) + "))";
}

}  // namespace

// Tries the monitor the window touches, then the primary one, then the first listed. A parked
// window touches none and so falls through to the later choices; nullopt means no monitor was
// found.
std::optional<Monitor> monitor_of(const Desktop& d, Hwnd hwnd) {
  if (auto m = d.monitor_info(d.monitor_from_window(hwnd, kMonitorDefaultToNull))) return m;
  if (auto m = d.monitor_info(d.monitor_from_window(hwnd, kMonitorDefaultToPrimary))) return m;
  auto all = d.monitors();
  if (all.empty()) return std::nullopt;
  return all.front();
}

// Created invisible and unfocused, so that open_desktop_day can show it without taking the
// foreground.
framework::WindowOptions day_widget_options() {
  auto o = window_kit::webview_window(kDayLabel, "desktop-day.html");
  o.title = "桌面日视图";
  o.width = kDayWidth;
  o.height = kDayHeight;
  o.min_width = kDayMinWidth;
  o.min_height = kDayMinHeight;
  o.resizable = true;
  o.decorations = false;
  o.shadow = false;
  o.transparent = true;
  o.background = window_kit::kTransparent;
  o.skip_taskbar = true;
  o.focused = false;
  o.visible = false;
  // The page starts in the look of a widget that is not promoted.
  o.init_scripts.push_back(window_kit::child_app_state_script(false, window_kit::kGlobalStateAttribute));
  return o;
}

// Puts the widget at the right edge of the work area, as tall as the allowance permits but not
// below the minimum. False means the handle or monitor was missing, which open_desktop_day answers
// with retries.
bool place_day_widget_default(framework::App& app, framework::Window& day) {
  auto h = handle_of(app, day);
  if (!h) return false;
  auto m = monitor_of(app.desktop(), *h);
  if (!m) return false;
  const Rect& w = m->work;
  double s = m->scale;
  double height = std::max(w.height() / s - kDayHeightAllowance, static_cast<double>(kDayMinHeight));
  day.set_size(to_physical(kDayWidth, s), to_physical(height, s));
  double x = w.left / s + w.width() / s - kDayWidth - kDayRightMargin;
  double y = w.top / s + kDayTopMargin;
  day.set_position(to_physical(x, s), to_physical(y, s));
  return true;
}

// Replaces the window procedure, starts the poll timer and then the watchdog. Safe to call again
// on a hooked window: the handle is stored and the rest is skipped.
void install_no_minimize_hook(framework::App& app, framework::Window& day) {
  auto h = handle_of(app, day);
  if (!h) return;
  auto& rt = widget_runtime(app);
  auto& d = app.desktop();
  rt.day_hwnd.store(*h);
  // Hooking twice would record day_proc as its own predecessor and lose the original procedure.
  if (d.window_proc(*h) == rt.day_proc) return;
  auto previous = d.set_window_proc(*h, rt.day_proc);
  rt.day_prev_wndproc.store(previous);
  d.set_timer(*h, kDayTimerId, kDayTimerPeriodMs);
  rt.err("[install_no_minimize_hook] 子类化 + 100ms 轮询已挂上，仅常驻/显式召回时保护 Win+D");
  rt.debug("install_no_minimize_hook OK: subclassed + 100ms timer set (hwnd=0x" + hex(*h) + ", old_wndproc=0x" +
           hex(reinterpret_cast<std::uintptr_t>(previous.get())) + ")");
  start_day_poll_watchdog(rt, *h, rt.day_proc);
}

// Either restores the existing window or builds a new one. A failed build or show is returned as
// an error, while a failed placement is just retried.
std::expected<void, std::string> open_desktop_day(framework::App& app) {
  if (auto existing = app.window(kDayLabel)) {
    restore_desktop_day(app, *existing);
    return {};
  }
  auto& rt = widget_runtime(app);
  rt.err("[desktop-day] open via BUILD (no existing webview)");
  auto built = app.build_window(day_widget_options());
  if (!built) {
    rt.err("[desktop-day] build failed: " + built.error());
    return std::unexpected(built.error());
  }
  auto day = *built;
  (void)window_kit::set_webview_background(app, *day, window_kit::kTransparent);
  if (!show_unfocused(app, *day)) return std::unexpected(std::string("window `desktop-day` could not be shown"));
  if (!place_day_widget_default(app, *day)) {
    // Shared by the thread and the posted attempts, so it must outlive this function; the first
    // placement that succeeds stops the rest.
    auto placed = std::make_shared<std::atomic<bool>>(false);
    start_retries(app, kPlacementRetryMs, [&app, placed] {
      if (auto w = app.window(kDayLabel); w && place_day_widget_default(app, *w)) placed->store(true);
    }, placed);
  }
  day->listen_events([&app](framework::WindowEventKind kind, const Json& where) {
    if (kind == framework::WindowEventKind::Moved) on_day_widget_moved(app, where.value("x", 0), where.value("y", 0));
  });
  apply_desktop_widget_style(app, *day, "desktop-day");
  force_transparent_compose(app, *day, "desktop-day");
  if (auto h = handle_of(app, *day)) force_square_corners(rt, *h, "desktop-day");
  install_no_minimize_hook(app, *day);
  start_retries(app, kComposeRetryMs, [&app] {
    // Looked up again by label, because the window may be gone by the time the attempt runs.
    auto w = app.window(kDayLabel);
    if (!w) return;
    force_transparent_compose(app, *w, "desktop-day-retry");
    // A docked month would be dragged along by the nudge.
    if (!app.window(kMonthLabel)) nudge(*w);
  });
  app.emit(kDayVisibilityEvent, Json(true));
  return {};
}

// Keeps y at least a margin away from both ends of the work area. With top 0, height 1040, an
// outer height of 600 and a margin of, say, 10, the range is 10 to 430, so 700 becomes 430. If the
// window does not fit, the top limit wins.
int clamp_into_work_area(int y, int top, int height, int outer_height, double scale) {
  auto sat = [](long long v) {
    return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  };
  int margin = to_physical(kRestoreEdgeMargin, scale);
  int lo = sat(static_cast<long long>(top) + margin);
  int hi = std::max(lo, sat(static_cast<long long>(top) + height - outer_height - margin));
  return std::clamp(y, lo, hi);
}

// Undoes the parking: clears the hidden flag, returns the window to its saved place, shows it
// unfocused and applies its style again.
void restore_desktop_day(framework::App& app, framework::Window& day) {
  auto& rt = widget_runtime(app);
  auto& d = app.desktop();
  rt.day_user_hidden.store(false);
  // Taking the position empties the slot, so restoring a widget that was not parked in between
  // leaves it where it is.
  auto saved = rt.day_saved_pos.take();
  if (saved) day.set_position(saved->first, saved->second);
  rt.err("[desktop-day] open via OFFSCREEN-RESTORE (existing webview kept, restored pos=" + position_text(saved) + ")");
  show_unfocused(app, day);
  auto h = handle_of(app, day);
  if (h) d.show_window(*h, kSwShowNa);
  // A cloaked window counts as visible yet is not drawn, so showing it is not enough.
  if (h && d.dwm_get_attribute(*h, kDwmwaCloaked).value_or(0) != 0) rescue_cloaked_widget(rt, *h);
  apply_desktop_widget_style(app, day, "desktop-day");
  force_transparent_compose(app, day, "desktop-day-restore");
  if (h) force_square_corners(rt, *h, "desktop-day");
  start_retries(app, kRestoreRetryMs, [&app] {
    auto w = app.window(kDayLabel);
    if (!w) return;
    force_transparent_compose(app, *w, "desktop-day-restore-retry");
    nudge(*w);
  });
  if (h) {
    // The work area may have changed while the widget was parked, so the height on screen is
    // checked after the saved place is back. The x coordinate is kept.
    auto m = monitor_of(d, *h);
    auto r = day.outer_rect();
    if (m && r) {
      int y = clamp_into_work_area(r->top, m->work.top, m->work.height(), r->height(), m->scale);
      if (y != r->top) day.set_position(r->left, y);
    }
  }
  app.emit(kDayVisibilityEvent, Json(true));
}

// Demotes promoted widgets and closes the companions before parking the day. The event is sent
// even if there is no day window.
void hide_desktop_day_offscreen(framework::App& app) {
  auto& rt = widget_runtime(app);
  if (rt.day_elevated.load()) demote_widget(app, kDayLabel);
  if (rt.month_elevated.load()) demote_widget(app, kMonthLabel);
  destroy_team_task_detail(app);
  // The owner is not restored: if it were the day, it would be raised again just before being
  // parked.
  hide_habit_workbench(app, false);
  if (auto day = app.window(kDayLabel)) {
    day->eval(kDayHiddenStorageScript);
    // A widget already parked keeps the place it had before.
    if (auto r = day->outer_rect(); r && r->left >= kOffscreenBound + 1) rt.day_saved_pos.set(Position{r->left, r->top});
    rt.day_input_active.store(false);
    rt.day_user_hidden.store(true);
    day->set_position(kDayParkedX, kDayParkedY);
    rt.err("[desktop-day] close via OFFSCREEN-MOVE (webview kept visible to DWM, USER_HIDDEN=true)");
  }
  app.emit(kDayVisibilityEvent, Json(false));
}

}  // namespace norlet::widgets
