/*
 * Carries out the page's requests on the day window and makes the companions follow. Arguments are
 * read and checked before a window is touched, so a malformed call changes nothing. Sizes arrive
 * in logical pixels and positions in physical ones, which is why just the size path multiplies by
 * the scale. The month is left alone while it is embedded or hidden. Input focus and the file
 * dialog are kept as flags in the runtime state next to the style and z-order changes made here.
 */
#include "widgets/day_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "widgets/companions.h"
#include "widgets/day_lifecycle.h"
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets {

using framework::arg;
using framework::optional_arg;
using namespace platform;

namespace {

constexpr const char* kNotFound = "desktop-day not found";

// Edge sums are done in long long and brought back here, so extreme coordinates stop at the int
// limits instead of wrapping.
int saturate(long long v) {
  return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The inner size in logical pixels on a window of the given scale.
bool set_logical_size(framework::Window& w, double width, double height, double scale) {
  return w.set_size(to_physical(width, scale), to_physical(height, scale));
}

// Does nothing if the companion is not open. The size must be set first, because the placement
// reads the resulting outer width to put the right edge against the day; its own resizing is
// therefore switched off.
void size_companion(framework::App& app, const char* label, double width, double height) {
  auto w = app.window(label);
  if (!w) return;
  set_logical_size(*w, width, height, scale_factor(app, *w).value_or(1.0));
  (void)place_beside_desktop_day(app, *w, false, width);
}

}  // namespace

CommandResult activate_desktop_day_for_input(framework::App& app, const framework::Call&) {
  auto& rt = widget_runtime(app);
  // The exchange returns the old value, so repeated calls log just the first change.
  if (!rt.day_input_active.exchange(true)) rt.debug("desktop-day input active -> true");
  auto day = app.window(kDayLabel);
  if (!day) return fail(kNotFound);
  if (auto h = handle_of(app, *day)) {
    auto& d = app.desktop();
    // The no-activate style goes first, since it keeps a click from bringing the window to the
    // front.
    d.set_ex_style(*h, d.ex_style(*h) & ~kWsExNoActivate);
    if (!d.set_foreground_window(*h)) {
      // Another process is in front and holds the foreground lock: borrow
      // its input queue for the one call, and always give it back.
      Hwnd fg = d.foreground();
      std::uint32_t fg_thread = fg ? d.window_thread_process_id(fg).first : 0;
      std::uint32_t me = current_thread_id();
      // Attaching needs a different, existing thread: a thread cannot be attached to itself, and
      // with the day already in front there is nothing to borrow.
      if (fg && fg != *h && fg_thread && fg_thread != me) {
        d.allow_set_foreground_window(kAsfwAny);
        bool attached = d.attach_thread_input(me, fg_thread, true);
        d.set_foreground_window(*h);
        if (attached) d.attach_thread_input(me, fg_thread, false);
      }
    }
  }
  (void)day->set_focus();
  return ok();
}

// The reverse of activation: clears the input flag, restores the no-activate style and sends the
// widget to the bottom of the z-order. The flag is cleared for a promoted widget too, but its
// style and place in the order stay.
CommandResult deactivate_desktop_day(framework::App& app, const framework::Call&) {
  auto& rt = widget_runtime(app);
  if (rt.day_input_active.exchange(false)) rt.debug("desktop-day input active -> false");
  // A promoted widget keeps its activatable style.
  if (rt.day_elevated.load()) return ok();
  auto day = app.window(kDayLabel);
  if (!day) return fail(kNotFound);
  if (auto h = handle_of(app, *day)) {
    auto& d = app.desktop();
    d.set_ex_style(*h, d.ex_style(*h) | kWsExNoActivate);
    d.set_window_pos(*h, kHwndBottom, 0, 0, 0, 0, kKeepPlace);
  }
  return ok();
}

// Raises the requested size to the minimum, limits the height to the room below the widget's top,
// then gives the open companions the same height. If the monitor, rectangle or scale is unknown,
// the height limit is skipped.
CommandResult set_desktop_day_size(framework::App& app, const framework::Call& call) {
  auto width = arg<double>(call, "width");
  if (!width) return fail(width.error());
  auto height = arg<double>(call, "height");
  if (!height) return fail(height.error());
  auto day = app.window(kDayLabel);
  if (!day) return fail(kNotFound);
  auto& rt = widget_runtime(app);
  auto h = handle_of(app, *day);
  auto monitor = h ? monitor_of(app.desktop(), *h) : std::nullopt;
  auto outer = day->outer_rect();
  auto scale = scale_factor(app, *day);
  double w = std::max(*width, static_cast<double>(kDayMinWidth));
  double ht = std::max(*height, static_cast<double>(kDayMinHeight));
  if (monitor && outer && scale) {
    // Room from the widget's top to the work area's bottom, in logical pixels. With a work area
    // from 0 to 1040, scale 1 and the top at 20, it is 1040 - 20 - 20 = 1000, so a request for
    // 1200 becomes 1000.
    double room = (static_cast<double>(monitor->work.top) + monitor->work.height()) / monitor->scale -
                  outer->top / *scale - kDayBottomRoom;
    // The minimum height wins over the room, so a widget placed very low may still reach past the
    // work area.
    ht = std::min(ht, std::max(room, static_cast<double>(kDayMinHeight)));
  }
  if (!set_logical_size(*day, w, ht, scale.value_or(1.0))) return fail("window `desktop-day` could not be resized");
  if (!rt.month_embedded.load() && !rt.month_hidden.load()) size_companion(app, kMonthLabel, kMonthCompanionWidth, ht);
  size_companion(app, kTeamDetailLabel, kTeamDetailWidth, ht);
  size_companion(app, kHabitWorkbenchLabel, kHabitWorkbenchWidth, ht);
  return ok();
}

// Moves the day with y held inside the work area while x is taken as given. The month moves along
// only if both its coordinates were sent and it was docked before.
CommandResult set_desktop_day_position(framework::App& app, const framework::Call& call) {
  auto x = arg<std::int32_t>(call, "x");
  if (!x) return fail(x.error());
  auto y = arg<std::int32_t>(call, "y");
  if (!y) return fail(y.error());
  auto month_x = optional_arg<std::int32_t>(call, "monthX");
  if (!month_x) return fail(month_x.error());
  auto month_y = optional_arg<std::int32_t>(call, "monthY");
  if (!month_y) return fail(month_y.error());
  auto day = app.window(kDayLabel);
  if (!day) return fail(kNotFound);
  auto& rt = widget_runtime(app);
  // Read before the move, because docking is judged against the day's old left edge and top.
  auto old = day->outer_rect();
  auto h = handle_of(app, *day);
  int new_y = *y;
  if (auto m = h ? monitor_of(app.desktop(), *h) : std::nullopt) {
    int margin = to_physical(kDayTopMargin, m->scale);
    long long top = m->work.top;
    long long bottom = top + m->work.height();
    long long outer_height = old ? old->height() : 0;
    int min_y = saturate(top + margin);
    // A widget taller than the work area makes the upper limit fall below the lower one; max keeps
    // the range valid and lets the top edge win. For a work area of 0 to 1040, a height of 600 and
    // a margin of, say, 20, y stays within 20 to 420.
    int max_y = std::max(min_y, saturate(bottom - outer_height - margin));
    new_y = std::clamp(*y, min_y, max_y);
  }
  if (!day->set_position(*x, new_y)) return fail("window `desktop-day` could not be moved");
  if (rt.month_embedded.load() || rt.month_hidden.load() || !*month_x || !*month_y || !old) return ok();
  auto month = app.window(kMonthLabel);
  if (!month) return ok();
  auto rect = month->outer_rect();
  auto s = scale_factor(app, *month);
  if (!rect || !s) return ok();
  int t = std::max(to_physical(kDockingTolerance, *s), 0);
  long long right = static_cast<long long>(rect->left) + rect->width();
  bool docked = std::llabs(right - old->left) <= t && std::llabs(static_cast<long long>(rect->top) - old->top) <= t;
  // A docked month takes the same vertical correction as the day.
  if (docked) month->set_position(**month_x, saturate(static_cast<long long>(**month_y) + new_y - *y));
  return ok();
}

CommandResult get_desktop_day_position(framework::App& app, const framework::Call&) {
  auto day = app.window(kDayLabel);
  if (!day) return fail("desktop-day not open");
  auto r = day->outer_rect();
  if (!r) return fail("window `desktop-day` has no position");
  return Json::array({r->left, r->top});
}

// Switches between the two widths and lays the day out again at the monitor's right edge, so the
// extra width grows to the left. Unlike the other layout commands, it reports success when the day
// is not open.
CommandResult set_desktop_day_expanded(framework::App& app, const framework::Call& call) {
  auto expanded = arg<bool>(call, "expanded");
  if (!expanded) return fail(expanded.error());
  double w = *expanded ? kDayExpandedWidth : kDayNarrowWidth;
  auto day = app.window(kDayLabel);
  if (!day) return ok();
  auto& d = app.desktop();
  auto h = handle_of(app, *day);
  // The current monitor only: a widget parked off-screen has none.
  auto m = h ? d.monitor_info(d.monitor_from_window(*h, kMonitorDefaultToNull)) : std::nullopt;
  // Without a monitor under it the widget gets a fixed height and keeps its position, so a parked
  // widget stays parked.
  if (!m) {
    set_logical_size(*day, w, kDayNoMonitorHeight, scale_factor(app, *day).value_or(1.0));
    return ok();
  }
  double s = m->scale;
  const Rect& r = m->rect;
  // Uses the full monitor height, not the work area: 1080 at scale 1 gives 1080 - 80 = 1000.
  double ht = std::max(r.height() / s - kMonitorHeightAllowance, static_cast<double>(kDayMinHeight));
  set_logical_size(*day, w, ht, s);
  double x = r.left / s + r.width() / s - w - kDayRightMargin;
  double y = r.top / s + kDayTopMargin;
  day->set_position(to_physical(x, s), to_physical(y, s));
  return ok();
}

// Turning the lock on also pushes both widgets down at once, skipping one that is not open.
// Turning it off just clears the flag and leaves the z-order as it is.
CommandResult set_native_file_dialog_active(framework::App& app, const framework::Call& call) {
  auto active = arg<bool>(call, "active");
  if (!active) return fail(active.error());
  auto& rt = widget_runtime(app);
  // No counting: the last call wins.
  rt.native_file_dialog_active.exchange(*active);
  if (!*active) {
    rt.debug("native file dialog -> widget z-order lock released");
    return ok();
  }
  for (const char* label : {kDayLabel, kMonthLabel}) {
    auto w = app.window(label);
    if (!w) continue;
    if (auto h = handle_of(app, *w)) push_window_to_bottom(app.desktop(), *h);
  }
  rt.debug("native file dialog -> widgets locked below applications");
  return ok();
}

}  // namespace norlet::widgets
