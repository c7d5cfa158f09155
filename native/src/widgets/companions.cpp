/*
 * Places companion windows against the day widget, shows the month widget, closes the habit
 * workbench and keeps a docked month attached while the day moves. The two sides meet through the
 * runtime state: hidden, embedded and elevated flags decide whether a window may be shown, raised
 * or moved. Window rectangles are in physical pixels while the layout constants are logical, so
 * sums pass through a scale factor before a window is set. A failed placement does not stop the
 * month from being shown.
 */
#include "widgets/companions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/try.h"
#include "window_kit/child_app_state.h"
#include "widgets/promotion.h"
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets {

using namespace platform;

int to_physical(double logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

// Fails only when the window has no handle. Without a DPI for the window it takes the scale of the
// nearest monitor, then 1.0; a DPI of 144 gives 1.5.
std::expected<double, std::string> scale_factor(framework::App& app, const framework::Window& window) {
  auto h = handle_of(app, window);
  if (!h) return std::unexpected("window `" + window.label() + "` is gone");
  auto& d = app.desktop();
  if (auto dpi = d.dpi_for_window(*h)) return dpi / 96.0;
  auto m = d.monitor_info(d.monitor_from_window(*h, kMonitorDefaultToNearest));
  return m ? m->scale : 1.0;
}

// With a day window the companion's top right corner meets the day's top left corner. Without one,
// the space an assumed day widget would take is left free at the monitor's right edge.
std::expected<void, std::string> place_beside_desktop_day(framework::App& app, framework::Window& companion,
                                                          bool resize, double width) {
  auto s = scale_factor(app, companion);
  NORLET_TRY(s);
  auto& d = app.desktop();
  if (auto day = app.window(kDayLabel)) {
    auto rect = day->outer_rect();
    if (!rect) return std::unexpected(std::string("window `desktop-day` has no position"));
    if (resize) {
      // The day's height is physical, so it is made logical before the minimum applies and
      // physical again in set_size.
      double height = std::max(rect->height() / *s, kCompanionMinHeight);
      companion.set_size(to_physical(width, *s), to_physical(height, *s));
    }
    // Read after the resize, because the real outer width is what makes the edges meet; the
    // requested width is just the fallback.
    auto own = companion.outer_rect();
    int cw = own ? own->width() : to_physical(width, *s);
    companion.set_position(rect->left - cw, rect->top);
    return {};
  }
  auto h = handle_of(app, companion);
  auto monitor = h ? d.monitor_info(d.monitor_from_window(*h, kMonitorDefaultToNearest)) : std::nullopt;
  if (!monitor) return {};
  const Rect& r = monitor->rect;
  double m = monitor->scale;
  if (resize) {
    double height = std::max(r.height() / m - kMonitorHeightAllowance, kCompanionMinHeight);
    companion.set_size(to_physical(width, m), to_physical(height, m));
  }
  // On a monitor 1920 wide at scale 1 with its left at 0, a month of 680 gets x = 1920 - 420 - 8 -
  // 680 = 812.
  double x = r.left / m + r.width() / m - kAssumedDayWidth - kCompanionRightMargin - width;
  double y = r.top / m + kCompanionTopMargin;
  companion.set_position(to_physical(x, m), to_physical(y, m));
  return {};
}

std::expected<void, std::string> show_desktop_month_window(framework::App& app, framework::Window& month) {
  auto& rt = widget_runtime(app);
  if (!rt.month_embedded.load()) (void)place_beside_desktop_day(app, month, false, kMonthCompanionWidth);
  month.unminimize();
  if (!month.show()) return std::unexpected("window `" + month.label() + "` could not be shown");
  // The flags change only after a successful show, so a failure leaves the month recorded as it
  // was.
  rt.month_view_closed.store(false);
  rt.month_hidden.store(false);
  force_transparent_compose(app, month, "desktop-month-show");
  if (auto h = handle_of(app, month)) force_square_corners(rt, *h, "desktop-month-show");
  set_widget_noactivate(app, month, true);
  enforce_borderless_widget_chrome(app, month, "desktop-month-show");
  app.emit("desktop-month-visibility", Json(true));
  return {};
}

// The owner is taken out of its slot even when restore_owner is false, so a later call cannot
// bring back a stale one. An owner that is hidden by its own flag stays hidden.
void hide_habit_workbench(framework::App& app, bool restore_owner) {
  auto& rt = widget_runtime(app);
  (void)window_kit::remember_child_app_state(app, kHabitWorkbenchLabel);
  rt.habit_workbench_hwnd.store(0);
  if (auto bench = app.window(kHabitWorkbenchLabel)) bench->close();
  auto owner = rt.habit_workbench_owner.take();
  if (restore_owner && owner) {
    if (*owner == kDayLabel) {
      auto day = app.window(kDayLabel);
      if (!rt.day_user_hidden.load() && day) {
        day->unminimize();
        day->show();
        // An elevated day goes back on top and its page is told so; otherwise it is raised without
        // becoming topmost, and shown without activation if still invisible.
        if (rt.day_elevated.load()) {
          raise_widget_to_top(app, *day);
          sync_widget_promoted_dom(rt, *day, true);
        } else if (auto h = handle_of(app, *day)) {
          raise_to_top_notopmost(app.desktop(), *h);
          if (!app.desktop().is_visible(*h)) app.desktop().show_window(*h, kSwShowNa);
        }
        app.emit("desktop-day-visibility", Json(true));
      }
    } else if (*owner == kMonthLabel) {
      auto month = app.window(kMonthLabel);
      if (!rt.month_hidden.load() && month) {
        (void)show_desktop_month_window(app, *month);
        if (rt.month_elevated.load() || rt.month_topmost_mode.load()) raise_widget_to_top(app, *month);
      }
    }
  }
  app.emit("habit-workbench-visibility", Json(false));
}

void on_day_widget_moved(framework::App& app, int x, int y) {
  auto& rt = widget_runtime(app);
  // The new place is stored before any early return, so the next move is measured from here even
  // when this one drags nothing.
  auto previous = rt.day_last_moved_pos.exchange(Position{x, y});
  if (!previous) return;
  auto [px, py] = *previous;
  // A move to or from a parked place is not a drag, and an unchanged place needs no work.
  if (px < kOffscreenBound + 1 || x < kOffscreenBound + 1 || (px == x && py == y)) return;
  if (rt.month_embedded.load() || rt.month_hidden.load()) return;
  auto month = app.window(kMonthLabel);
  if (!month) return;
  auto rect = month->outer_rect();
  auto m = scale_factor(app, *month);
  if (!rect || !m || rect->left < kOffscreenBound + 1) return;
  // The tolerance is logical and scaled for the month's monitor. With the day going from x 1000 to
  // 1010 and a month at 320 that is 680 wide, the edges met at 1000 and the month moves to 330; a
  // small gap within the tolerance is kept.
  int t = std::max(0, to_physical(kDockingTolerance, *m));
  int mx = rect->left, my = rect->top, mw = rect->width();
  // Docked: its right edge stood at the day widget's old left edge, tops aligned.
  if (std::abs(mx + mw - px) <= t && std::abs(my - py) <= t) month->set_position(x + mx - px, y + my - py);
}

}  // namespace norlet::widgets
