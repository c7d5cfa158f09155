/*
 * Spreads the month over the work area and puts it back, reports its docked position and applies
 * bounds given by a caller. The toggle relies on two pieces of state in WidgetRuntime:
 * month_maximized says which way to go, and month_restore_rect carries the old rectangle from one
 * toggle to the next. Both change together with the window, so code that resets one of them
 * affects what the next toggle does.
 */
#include "widgets/month_maximize.h"

#include <algorithm>
#include <cstdlib>

#include "core/try.h"
#include "widgets/companions.h"
#include "widgets/day_lifecycle.h"
#include "widgets/month_chrome.h"
#include "widgets/month_lifecycle.h"
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets {

using namespace platform;

namespace {
constexpr const char* kNotFound = "desktop-month not found";
constexpr const char* kMaximizeTag = "desktop-month-maximize";

std::string failed(const framework::Window& w, const char* what) {
  return "window `" + w.label() + "` " + what + " failed";
}

// Step 4 or 5: moves the window; a size failure is handed back, not answered.
std::expected<std::optional<std::string>, std::string> restore_or_spread(framework::App& app, framework::Window& month,
                                                                         bool maximized) {
  auto& rt = widget_runtime(app);
  // There are three outcomes: an error when a query or the move fails, an empty optional on
  // success, and a text when only the sizing failed. The caller can thus finish its own steps
  // before reporting the last kind.
  auto size_failure = [&](bool sized) -> std::optional<std::string> {
    if (sized) return std::nullopt;
    return failed(month, "size request");
  };
  if (maximized) {
    auto saved = rt.month_restore_rect.take();
    // With no saved rectangle the window stays where it is, and this counts as success, so the
    // toggle still ends as not maximized.
    if (!saved) return std::optional<std::string>{};
    if (!month.set_position(saved->left, saved->top)) return std::unexpected(failed(month, "position request"));
    return size_failure(month.set_size(saved->width(), saved->height()));
  }
  auto now = month.outer_rect();
  if (!now) return std::unexpected(failed(month, "position query"));
  // Saved before the move; later it would record the spread rectangle instead of the one to return
  // to.
  rt.month_restore_rect.set(*now);
  auto monitor = monitor_of(app.desktop(), month.hwnd());
  if (!monitor) return std::unexpected(std::string("desktop-month monitor not found"));
  // The work area leaves out the taskbar: a 1920 x 1080 monitor with a 40 pixel bar at the bottom
  // gives 1920 x 1040.
  const Rect& work = monitor->work;
  if (!month.set_position(work.left, work.top)) return std::unexpected(failed(month, "position request"));
  return size_failure(month.set_size(work.width(), work.height()));
}
}  // namespace

std::expected<bool, std::string> toggle_desktop_month_maximized(framework::App& app) {
  auto month = app.window(kMonthLabel);
  if (!month) return std::unexpected(std::string(kNotFound));
  auto& rt = widget_runtime(app);
  bool embedded = rt.month_embedded.load();
  bool maximized = rt.month_maximized.load();
  // An embedded month is resizable only for the change.
  if (embedded && !set_month_resizable(app, *month, true)) return std::unexpected(failed(*month, "resizable request"));
  auto moved = restore_or_spread(app, *month, maximized);
  NORLET_TRY(moved);
  if (embedded) (void)set_month_resizable(app, *month, false);
  // Checked only after the embedded month was made fixed again, so a failed sizing does not return
  // with it still resizable.
  if (*moved) return std::unexpected(**moved);
  // Flipped only once the move and the sizing have worked, so an error leaves the old state in
  // place.
  rt.month_maximized.store(!maximized);
  enforce_borderless_widget_chrome(app, *month, kMaximizeTag);
  if (auto h = handle_of(app, *month)) {
    auto& d = app.desktop();
    HResult border = d.dwm_set_attribute(*h, kDwmwaBorderColor, kDwmwaColorNone);
    rt.err(std::string("[") + kMaximizeTag + "] force_no_border hr=0x" + hex(border));
    force_square_corners(rt, *h, kMaximizeTag);
    // The local still holds the state before the toggle, so this runs when the month has just been
    // spread, not when it was restored.
    if (!maximized) lock_month_below_foreground_widget(rt, *h);
  }
  return !maximized;
}

// The window is checked first, so a flag left without a window is not reported as a state.
std::expected<bool, std::string> desktop_month_is_maximized(framework::App& app) {
  if (!app.window(kMonthLabel)) return std::unexpected(std::string(kNotFound));
  return widget_runtime(app).month_maximized.load();
}

// Docked means that the month's right edge meets the day's left edge and their tops line up, each
// within the tolerance. A month at left 100 with width 680 ends at 780; a day widget at 782 is 2
// pixels off, which passes if the tolerance is at least 2.
std::optional<Position> get_desktop_month_position(framework::App& app) {
  auto& rt = widget_runtime(app);
  if (rt.month_embedded.load() || rt.month_hidden.load()) return std::nullopt;
  auto day = app.window(kDayLabel);
  auto month = app.window(kMonthLabel);
  if (!day || !month) return std::nullopt;
  auto day_rect = day->outer_rect();
  auto rect = month->outer_rect();
  auto scale = scale_factor(app, *month);
  if (!day_rect || !rect || !scale) return std::nullopt;
  // The rectangles are in physical pixels, so the tolerance is scaled before they are compared.
  int tolerance = std::max(0, to_physical(kDockingTolerance, *scale));
  int gap = to_physical(0, *scale);
  bool docked = std::abs(rect->left + rect->width() + gap - day_rect->left) <= tolerance &&
                std::abs(rect->top - day_rect->top) <= tolerance;
  if (!docked) return std::nullopt;
  return Position{rect->left, rect->top};
}

std::expected<void, std::string> set_desktop_month_bounds(framework::App& app, const Rect& bounds) {
  auto month = app.window(kMonthLabel);
  if (!month) return std::unexpected(std::string(kNotFound));
  // Embedded, the month is part of the wallpaper and keeps its size.
  if (widget_runtime(app).month_embedded.load()) return std::unexpected(std::string("desktop-month is embedded"));
  double s = scale_factor(app, *month).value_or(1.0);
  // The minimum sizes are logical and the bounds physical. At scale 1.5 the floor is 540 x 630, so
  // a request for 400 x 700 becomes 540 x 700.
  int width = std::max(bounds.width(), to_physical(kMonthMinWidth, s));
  int height = std::max(bounds.height(), to_physical(kMonthMinHeight, s));
  // The move comes first, so a sizing error is returned with the month already at its new
  // position.
  if (!month->set_position(bounds.left, bounds.top)) return std::unexpected(failed(*month, "position request"));
  if (!month->set_size(width, height)) return std::unexpected(failed(*month, "size request"));
  return {};
}

}  // namespace norlet::widgets
