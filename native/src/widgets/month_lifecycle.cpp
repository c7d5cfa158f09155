/*
 * Builds, shows, hides and closes the month window, and keeps the flags in WidgetRuntime in step
 * with it. Opening either hands an existing window to the show path or builds a hidden one, places
 * it, shows it and then applies styles, subclass and focus listener in that order. The timer and
 * watchdog started by the subclass read the same flags, so month_hidden has to change at the right
 * moment around a show or a hide. Pages learn of the outcome through the visibility and embedded
 * events.
 */
#include "widgets/month_lifecycle.h"

#include <algorithm>

#include "core/debug_log.h"
#include "core/window_labels.h"
#include "window_kit/child_app_state.h"
#include "window_kit/window_helpers.h"
#include "widgets/companions.h"
#include "widgets/month_chrome.h"
#include "widgets/month_watchdog.h"
#include "widgets/month_wnd_proc.h"
#include "widgets/neighbour_slots.h"
#include "widgets/window_styles.h"

namespace norlet::widgets {

using namespace platform;

namespace {

// The month never takes the foreground when it appears.
bool show_unfocused(framework::App& app, framework::Window& month) {
  // Read before show(), because afterwards the earlier foreground window can no longer be found
  // out.
  Hwnd before = app.desktop().foreground();
  bool shown = month.show();
  // The foreground is handed back only if showing the month took it; a month that already had it
  // keeps it.
  if (shown && before != month.hwnd() && app.desktop().foreground() == month.hwnd()) {
    app.desktop().set_foreground(before);
  }
  return shown;
}

// Repeats the transparency and border work 200 ms after opening. The wait runs on a runtime
// thread, while the window is touched only in the task posted to the main thread. A sleep that
// returns false ends the retry with nothing posted.
void start_chrome_retry(framework::App& app) {
  auto& rt = widget_runtime(app);
  rt.threads.start([&app, &rt] {
    if (!rt.threads.sleep(kMonthChromeRetryMs)) return;
    (void)app.post_main([&app] {
      // Looked up again by label, since the month may have been closed during the wait.
      auto month = app.window(kMonthLabel);
      if (!month) return;
      force_transparent_compose(app, *month, "desktop-month-retry");
      enforce_borderless_widget_chrome(app, *month, "desktop-month-retry");
    });
  });
}

// A trip through the topmost band, by the framework and then natively, makes
// the compositor draw a transparent window it had left empty.
void force_wake(framework::App& app, framework::Window& month) {
  auto& rt = widget_runtime(app);
  (void)month.set_always_on_top(true);
  (void)month.set_always_on_top(false);
  if (auto h = handle_of(app, month)) {
    auto& d = app.desktop();
    // Topmost has to come first and not-topmost last, or the month would stay above ordinary
    // windows.
    d.set_window_pos(*h, kHwndTopmost, 0, 0, 0, 0, kKeepPlace | kSwpShowWindow);
    d.set_window_pos(*h, kHwndNoTopmost, 0, 0, 0, 0, kKeepPlace | kSwpShowWindow);
    // SW_SHOWNA shows the window without activating it, so this step does not undo show_unfocused.
    d.show_window(*h, kSwShowNa);
  }
  rt.err("[desktop-month] force wake: topmost flicker + SW_SHOWNA");
}

// Only while embedded: focus may have repainted the web view opaque.
void listen_for_focus(framework::App& app, framework::Window& month) {
  // The listener keeps the label and not the window, so it does not extend the window's life and
  // finds nothing once the month is gone.
  month.listen_events([&app, label = month.label()](framework::WindowEventKind kind, const Json&) {
    auto& rt = widget_runtime(app);
    if (kind != framework::WindowEventKind::Focused || !rt.month_embedded.load()) return;
    auto w = app.window(label);
    if (!w) return;
    std::expected<void, std::string> result;
    // The web view is tried only after the window background was set. The result goes to the log
    // alone; the compose and chrome steps below run either way.
    if (window_kit::set_window_background(app, *w, window_kit::kTransparent)) {
      result = window_kit::set_webview_background(app, *w, window_kit::kTransparent);
    } else {
      result = std::unexpected(std::string("window background not set"));
    }
    rt.debug(std::string("[month-surface-v1] focus -> reset transparent background result=") +
             (result ? "Ok(())" : "Err(\"" + result.error() + "\")"));
    force_transparent_compose(app, *w, "desktop-month-focus-transparent");
    enforce_borderless_widget_chrome(app, *w, "desktop-month-focus-transparent");
  });
}

// Shared by hide and close. It leaves month_embedded alone: a hidden month may still be embedded,
// and the close path clears that flag itself.
void clear_promotion_and_input(WidgetRuntime& rt) {
  rt.month_elevated.store(false);
  rt.month_follows_day.store(false);
  rt.month_input_active.store(false);
  rt.month_had_show_desktop.store(false);
  rt.month_maximized.store(false);
}

}  // namespace

// Turns the day page's physical height into logical units and applies the floor. At scale 1.5, 900
// physical pixels give 600, while 600 give 400, which is raised to 420.
int month_build_height(framework::App& app) {
  auto day = app.window(kDayLabel);
  if (!day) return kMonthNoDayHeight;
  // The day page's own size, not the model's client area, which leaves out
  // the sizing border of the resizable widget.
  auto inner = handle_of(app, *day) ? day->inner_rect() : std::nullopt;
  if (!inner) return kMonthNoDayHeight;
  double scale = scale_factor(app, *day).value_or(1.0);
  // A zero or negative scale would spoil the division below, so it counts as 1.0.
  if (scale <= 0) scale = 1.0;
  return std::max(static_cast<int>(inner->height() / scale), kMonthMinHeight);
}

framework::WindowOptions month_widget_options(framework::App& app) {
  auto o = window_kit::webview_window(kMonthLabel, kMonthPage);
  o.title = kMonthTitle;
  o.width = kMonthWidth;
  o.height = month_build_height(app);
  o.min_width = kMonthMinWidth;
  o.min_height = kMonthMinHeight;
  // Built invisible so that open_desktop_month can place the window before it is first seen.
  o.visible = false;
  o.resizable = true;
  o.minimizable = false;
  o.maximizable = false;
  o.decorations = false;
  o.shadow = false;
  o.transparent = true;
  o.background = window_kit::kTransparent;
  o.focused = false;
  o.skip_taskbar = true;
  // The page starts in the look of a widget that is not promoted.
  o.init_scripts.push_back(window_kit::child_app_state_script(false, window_kit::kGlobalStateAttribute));
  return o;
}

void install_month_no_minimize_hook(framework::App& app, framework::Window& month) {
  auto h = handle_of(app, month);
  if (!h) return;
  auto& rt = widget_runtime(app);
  auto& d = app.desktop();
  // A second pass would save our own procedure as the previous one, and forwarding a message would
  // then call itself without end.
  if (d.get_prop(*h, kMonthOldProcProp)) return;
  auto previous = d.set_window_proc(*h, rt.month_proc);
  // month_widget_wnd_proc forwards messages only when both this value and the property set below
  // are present.
  rt.month_prev_wndproc.store(previous);
  // The property marks the window as ours; the procedure it names stays callable.
  d.set_prop(*h, kMonthOldProcProp, static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(previous.get()) | 1));
  // This timer's WM_TIMER messages are what drive month_tick.
  d.set_timer(*h, kMonthTimerId, kMonthTimerPeriodMs);
  d.dwm_set_attribute(*h, kDwmwaNcRenderingPolicy, kDwmncrpDisabled);
  std::uint32_t style = d.style(*h);
  // The style is written only when sanitizing changes it. Windows caches frame data, so the
  // SetWindowPos call has to follow for the new style to show.
  if (sanitized_month_style(style) != style) {
    d.set_style(*h, sanitized_month_style(style));
    d.set_window_pos(*h, 0, 0, 0, 0, 0, kFrameOnly);
  }
  rt.debug("install_month_no_minimize_hook OK: subclassed + 100ms timer set (hwnd=0x" + hex(*h) + ", chrome_diag=v3)");
  log_month_chrome_diagnostics(rt, *h, "INSTALL", 0, 0, std::nullopt);
  start_month_poll_watchdog(rt, *h, rt.month_proc);
  rt.err("[install_month_no_minimize_hook] 月视图子类化 + 100ms 轮询已挂，仅嵌入/常驻/置顶时保护 Win+D");
}

std::expected<void, std::string> open_desktop_month(framework::App& app) {
  auto& rt = widget_runtime(app);
  destroy_team_task_detail(app);
  hide_habit_workbench(app, false);
  if (auto existing = app.window(kMonthLabel)) return show_desktop_month_window(app, *existing);
  // Stays true until the window is on screen, so a failed build or show leaves the month counted
  // as hidden.
  rt.month_hidden.store(true);
  auto built = app.build_window(month_widget_options(app));
  if (!built) {
    rt.err("[desktop-month] build failed: " + built.error());
    return std::unexpected(built.error());
  }
  auto month = *built;
  (void)place_beside_desktop_day(app, *month, true, kMonthCompanionWidth);
  if (!show_unfocused(app, *month)) return std::unexpected("window `" + month->label() + "` could not be shown");
  rt.month_view_closed.store(false);
  // Cleared before the hook is installed, because the timer and watchdog leave a hidden month's
  // stacking alone.
  rt.month_hidden.store(false);
  set_widget_noactivate(app, *month, true);
  auto h = handle_of(app, *month);
  if (h) app.desktop().set_prop(*h, kDeskWidgetProp, 1);
  rt.err("[desktop-month] WS_EX_NOACTIVATE applied (没有 HWND_BOTTOM)");
  force_transparent_compose(app, *month, kMonthLabel);
  if (h) force_square_corners(rt, *h, kMonthLabel);
  start_chrome_retry(app);
  force_wake(app, *month);
  set_widget_noactivate(app, *month, true);
  enforce_borderless_widget_chrome(app, *month, kMonthLabel);
  install_month_no_minimize_hook(app, *month);
  listen_for_focus(app, *month);
  app.emit(kMonthVisibilityEvent, Json(true));
  return {};
}

// The flags change and the pages are told before the window is touched. If hiding fails,
// month_hidden and the event are turned back, but the promotion and input flags stay reset.
std::expected<void, std::string> refresh_desktop_month_visibility(framework::App& app) {
  auto& rt = widget_runtime(app);
  clear_promotion_and_input(rt);
  // Set before hide(): otherwise a timer or watchdog pass could take the vanished window for one
  // the shell hid, and raise it again.
  rt.month_hidden.store(true);
  app.emit(kMonthVisibilityEvent, Json(false));
  if (auto month = app.window(kMonthLabel)) {
    if (month->is_maximized()) (void)month->unmaximize();
    if (!month->hide()) {
      rt.month_hidden.store(false);
      app.emit(kMonthVisibilityEvent, Json(true));
      return std::unexpected("window `" + month->label() + "` could not be hidden");
    }
  }
  window_kit::sync_child_window_app_state(app);
  return {};
}

// Success means the close was queued, not that the window is already gone. If it cannot be queued,
// the error returns before the events are sent, with the flags already reset.
std::expected<void, std::string> announce_desktop_month_closed(framework::App& app) {
  auto& rt = widget_runtime(app);
  rt.month_embedded.store(false);
  rt.month_follower_hwnd.store(0);
  clear_promotion_and_input(rt);
  rt.month_hidden.store(true);
  if (auto month = app.window(kMonthLabel)) {
    // Posted, not waited for: the caller may be the month page's own command.
    std::weak_ptr<framework::Window> weak = month;
    // The task holds a weak pointer, so it does nothing if the window has gone before it runs.
    if (!app.post_main([weak] {
          if (auto w = weak.lock()) (void)w->close();
        })) {
      return std::unexpected("window `" + month->label() + "` could not be destroyed");
    }
  }
  window_kit::sync_child_window_app_state(app);
  app.emit(kMonthVisibilityEvent, Json(false));
  app.emit(kMonthEmbeddedEvent, Json(false));
  return {};
}

// Both flags are needed, since hiding does not clear month_embedded.
bool desktop_month_embedded_shown(const WidgetRuntime& rt) {
  return rt.month_embedded.load() && !rt.month_hidden.load();
}

}  // namespace norlet::widgets
