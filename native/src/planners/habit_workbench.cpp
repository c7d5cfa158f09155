/*
 * Opens, re-targets, resizes and closes the habit workbench window. An open request is read into a
 * WorkbenchRequest, and its check-in flags choose the sizes and limits. If the window exists,
 * retarget() adjusts it and sends the request to the page as an event; otherwise build() creates
 * it with the request in the page's URL. Both paths place it beside the day widget, register its
 * native handle with the desktop widgets and raise it. The window starts with the no-activate
 * style, which the activate and deactivate commands take off and put back.
 */
#include "planners/habit_workbench.h"

#include <algorithm>

#include "core/diagnostics.h"
#include "core/neighbours.h"
#include "planners/dwm_line.h"
#include "planners/planners_commands.h"
#include "window_kit/arg_reader.h"
#include "window_kit/gated_command.h"
#include "window_kit/popup_geometry.h"
#include "window_kit/child_app_state.h"
#include "window_kit/window_helpers.h"
#include "core/window_labels.h"

namespace norlet::planners {
namespace {
using framework::App;
using framework::Call;
using framework::Window;
using window_kit::ArgReader;
using namespace platform;

inline constexpr const char* kNotFound = "habit-workbench not found";

// An empty string counts as absent, so it adds no parameter to the URL.
bool present(const std::optional<std::string>& v) { return v && !v->empty(); }

// Gives none when the day widget is missing, closed or has no native handle, and
// new_workbench_size then uses its fallback height.
std::optional<double> day_inner_height(App& app) {
  auto day = app.window(kDayLabel);
  if (!day || day->closed()) return std::nullopt;
  // The day page's own size: the model's client area leaves out the sizing
  // border of the resizable widget, which is page too.
  auto inner = window_kit::native_handle(app, *day) ? day->inner_rect() : std::nullopt;
  if (!inner) return std::nullopt;
  double s = window_kit::window_scale(app, *day);
  // Physical to logical pixels, with a guard against dividing by zero: 900 at a scale of 1.5 gives
  // 600.
  return inner->height() / (s > 0 ? s : 1.0);
}

// The sizes come in logical pixels and are scaled here: a width of 500 at a scale of 1.25 becomes
// 625.
framework::WindowOptions workbench_options(const WorkbenchRequest& r, const WorkbenchSize& size, double scale) {
  auto o = window_kit::webview_window(kWorkbenchLabel, workbench_url(r));
  o.title = "习惯打卡";
  o.width = window_kit::to_pixels(size.width * scale);
  o.height = window_kit::to_pixels(size.height * scale);
  o.min_width = window_kit::to_pixels(size.min_width * scale);
  o.min_height = window_kit::to_pixels(size.min_height * scale);
  o.resizable = size.resizable;
  o.visible = false;
  o.focused = false;
  o.decorations = false;
  o.skip_taskbar = true;
  o.transparent = true;
  o.background = window_kit::kTransparent;
  o.init_scripts = {window_kit::child_app_state_script(window_kit::widget_raised(), window_kit::kGlobalStateAttribute)};
  return o;
}

// Turning topmost on and off again brings a window to the front without leaving it topmost. When
// the app was in front, the day widget is raised the same way, and the workbench once more after
// it so that it ends above the widget.
void raise(App& app, Window& bench, bool app_in_front) {
  bench.set_always_on_top(true);
  bench.set_always_on_top(false);
  auto day = app.window(kDayLabel);
  if (!app_in_front || !day || day->closed()) return;
  day->set_always_on_top(true);
  day->set_always_on_top(false);
  bench.set_always_on_top(true);
  bench.set_always_on_top(false);
}

void clear_backgrounds(App& app, Window& bench) {
  if (window_kit::set_window_background(app, bench, window_kit::kTransparent)) {
    (void)window_kit::set_webview_background(app, bench, window_kit::kTransparent);
  }
}

// Uses the scale of the window itself, which exists by now, while build() has to go by the primary
// monitor.
void apply_limits(App& app, Window& bench, const WorkbenchSize& limits) {
  double s = window_kit::window_scale(app, bench);
  (void)bench.set_resizable(limits.resizable);
  (void)bench.set_min_size(window_kit::to_pixels(limits.min_width * s), window_kit::to_pixels(limits.min_height * s));
}

CommandResult retarget(App& app, Window& bench, const WorkbenchRequest& r, bool app_in_front) {
  (void)bench.unminimize();
  // The limits come before the size: the normal minimum width of 460 would otherwise still apply
  // when the window is set to the check-in width of 380.
  apply_limits(app, bench, retarget_limits(r.checkin()));
  // Normal mode sets no size here, so the window keeps the one it has.
  if (r.checkin()) (void)window_kit::set_logical_size(app, bench, kCheckinWidth, kCheckinHeight);
  (void)bench.show();
  auto widgets = neighbours::desktop_widgets();
  (void)widgets->place_beside_desktop_day(app, bench, false, r.checkin() ? kCheckinWidth : kNormalWidth);
  if (auto h = window_kit::native_handle(app, bench)) widgets->set_habit_workbench_hwnd(app, *h);
  raise(app, bench, app_in_front);
  clear_backgrounds(app, bench);
  // The page is already loaded, so the new target reaches it as an event instead of through the
  // URL.
  app.emit_to(kWorkbenchLabel, "habit-workbench-navigate", navigate_payload(r));
  app.emit("habit-workbench-visibility", Json(true));
  return ok();
}

CommandResult build(App& app, const WorkbenchRequest& r, bool app_in_front) {
  // The day widget is measured in normal mode only, since the check-in size is fixed.
  const auto size = new_workbench_size(r.checkin(), r.checkin() ? std::nullopt : day_inner_height(app));
  // There is no window to ask for its scale yet; an unknown or zero scale counts as 1.
  const double scale = [&] {
    auto m = window_kit::primary_monitor(app);
    return m && m->scale > 0 ? m->scale : 1.0;
  }();
  auto built = app.build_window(workbench_options(r, size, scale));
  if (!built) {
    stderr_line("[habit-workbench] build failed: " + built.error());
    return fail(built.error());
  }
  auto& bench = **built;
  // Placement and backgrounds are settled while the window is still hidden, so it first appears in
  // its place.
  auto widgets = neighbours::desktop_widgets();
  (void)widgets->place_beside_desktop_day(app, bench, !r.checkin(), r.checkin() ? kCheckinWidth : kNormalWidth);
  clear_backgrounds(app, bench);
  if (!bench.show()) return fail("window `" + std::string(kWorkbenchLabel) + "` could not be shown");
  app.emit("habit-workbench-visibility", Json(true));
  auto& d = app.desktop();
  auto h = window_kit::native_handle(app, bench);
  if (h) {
    widgets->set_habit_workbench_hwnd(app, *h);
    // Adds the no-activate bit and keeps the other style bits, so that clicks do not make the
    // workbench the foreground window until activate_for_input clears it.
    d.set_ex_style(*h, d.ex_style(*h) | kWsExNoActivate);
    d.set_prop(*h, window_kit::kDeskWidgetProp, 1);
  }
  raise(app, bench, app_in_front);
  widgets->force_transparent_compose(app, bench, kWorkbenchLabel);
  // Needs the native handle; the result is logged but does not fail the command.
  if (h) {
    write_dwm_line(kWorkbenchLabel, "force_square_corners",
                   d.dwm_set_attribute(*h, kDwmwaWindowCornerPreference, kDwmwcpDoNotRound));
  }
  return ok();
}

CommandResult open_workbench(App& app, const Call& call) {
  ArgReader a(call);
  WorkbenchRequest r;
  r.habit_id = a.optional<std::string>("habitId");
  r.theme = a.optional<std::string>("theme");
  r.direct_checkin = a.optional_or<bool>("directCheckin", false);
  r.read_only_checkin = a.optional_or<bool>("readOnlyCheckin", false);
  r.occurrence_date = a.optional<std::string>("occurrenceDate");
  r.source_view = a.optional<std::string>("sourceView");
  if (a.failed()) return fail(a.error());

  auto widgets = neighbours::desktop_widgets();
  // An unknown source view is passed on as none instead of failing the command.
  auto source = accepted_source_view(r.source_view);
  widgets->set_habit_workbench_source_view(app, source);
  // The month widget's visibility is refreshed only for a normal-mode request that did not come
  // from the month widget, and only while the month is not embedded.
  if (!r.checkin() && source != std::optional<std::string>(kMonthLabel) && !widget_flags().month_embedded.load()) {
    (void)widgets->refresh_desktop_month_visibility(app);
  }
  neighbours::team()->destroy_team_task_detail(app);
  auto day = app.window(kDayLabel);
  auto month = app.window(kMonthLabel);
  // Read before the workbench is shown or raised, because that can change which window is in
  // front.
  bool app_in_front = widgets->foreground_is_widget_or_shell(app, day.get(), month.get());
  if (auto open = app.window(kWorkbenchLabel); open && !open->closed()) return retarget(app, *open, r, app_in_front);
  return build(app, r, app_in_front);
}

// A closed window that is still registered is treated like a missing one.
std::shared_ptr<Window> workbench(App& app) {
  auto w = app.window(kWorkbenchLabel);
  return w && !w->closed() ? w : nullptr;
}

CommandResult resize_for_checkin(App& app, const Call& call) {
  ArgReader a(call);
  auto height = a.required<double>("height");
  if (a.failed()) return fail(a.error());
  auto bench = workbench(app);
  if (!bench) return fail(kNotFound);
  // The width is fixed and the height is clamped, so a page asking for 900 gets 700.
  if (!window_kit::set_logical_size(app, *bench, kCheckinWidth, checkin_height(height))) {
    return fail("window `" + std::string(kWorkbenchLabel) + "` could not be resized");
  }
  return ok();
}

CommandResult close_workbench(App& app, const Call&) {
  neighbours::desktop_widgets()->hide_habit_workbench(app, true);
  return ok();
}

// The no-activate style is removed before the window is made the foreground window, so that it can
// take keyboard input.
CommandResult activate_for_input(App& app, const Call&) {
  auto bench = workbench(app);
  if (!bench) return fail(kNotFound);
  if (auto h = window_kit::native_handle(app, *bench)) {
    auto& d = app.desktop();
    d.set_ex_style(*h, d.ex_style(*h) & ~kWsExNoActivate);
    d.set_foreground_window(*h);
  }
  (void)bench->set_focus();
  return ok();
}

// Puts back the style that build() set. It does not hide the window or move the focus.
CommandResult deactivate(App& app, const Call&) {
  auto bench = workbench(app);
  if (!bench) return fail(kNotFound);
  if (auto h = window_kit::native_handle(app, *bench)) {
    auto& d = app.desktop();
    d.set_ex_style(*h, d.ex_style(*h) | kWsExNoActivate);
  }
  return ok();
}

}  // namespace

// In normal mode the height follows the day widget but not below the minimum: 300 gives 480, 900
// stays 900, and no day widget gives 700.
WorkbenchSize new_workbench_size(bool checkin, std::optional<double> day_height) {
  if (checkin) return {kCheckinWidth, kCheckinHeight, kCheckinWidth, kCheckinMinHeight, false};
  double h = day_height ? std::max(*day_height, kNormalMinHeight) : kNormalFallbackHeight;
  return {kNormalWidth, h, kNormalWidth, kNormalMinHeight, true};
}

WorkbenchSize retarget_limits(bool checkin) {
  if (checkin) return {kCheckinWidth, kCheckinHeight, kCheckinWidth, kCheckinMinHeight, false};
  // Width and height are zero because apply_limits reads only the minimums and the resizable flag.
  return {0, 0, kRetargetMinWidth, kNormalMinHeight, true};
}

// Values are encoded one by one, so a habit "a" opened for direct check-in gives
// "habit-workbench.html?habit=a&mode=checkin".
std::string workbench_url(const WorkbenchRequest& r) {
  std::vector<std::string> parts;
  if (present(r.theme)) parts.push_back("theme=" + window_kit::encode_query_value(*r.theme));
  if (present(r.habit_id)) parts.push_back("habit=" + window_kit::encode_query_value(*r.habit_id));
  // Direct check-in wins when both flags are set, as a URL carries one mode at most.
  if (r.direct_checkin) {
    parts.push_back("mode=checkin");
  } else if (r.read_only_checkin) {
    parts.push_back("mode=checkin-readonly");
  }
  if (present(r.occurrence_date)) parts.push_back("date=" + window_kit::encode_query_value(*r.occurrence_date));
  std::string url = "habit-workbench.html?";
  for (std::size_t i = 0; i < parts.size(); ++i) url += (i ? "&" : "") + parts[i];
  return url;
}

// Absent texts become null, so the page gets the same keys each time. Unlike in the URL, an empty
// string is passed on as it is.
Json navigate_payload(const WorkbenchRequest& r) {
  auto text = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  return {{"habit_id", text(r.habit_id)},
          {"direct_checkin", r.direct_checkin},
          {"read_only_checkin", r.read_only_checkin},
          {"occurrence_date", text(r.occurrence_date)}};
}

std::optional<std::string> accepted_source_view(const std::optional<std::string>& view) {
  if (view && (*view == kDayLabel || *view == kMonthLabel)) return view;
  return std::nullopt;
}

// 200 becomes 360 and 900 becomes 700.
double checkin_height(double requested) { return std::clamp(requested, kCheckinMinHeight, kCheckinMaxHeight); }

std::vector<CommandEntry> habit_workbench_commands() {
  return {
      {"open_habit_workbench", CommandMode::Task, sync_body(open_workbench)},
      {"resize_habit_workbench_for_checkin", CommandMode::Task, sync_body(resize_for_checkin)},
      {"close_habit_workbench", CommandMode::Task, sync_body(close_workbench)},
      {"activate_habit_workbench_for_input", CommandMode::Task, sync_body(activate_for_input)},
      {"deactivate_habit_workbench", CommandMode::Task, sync_body(deactivate)},
  };
}

}  // namespace norlet::planners
