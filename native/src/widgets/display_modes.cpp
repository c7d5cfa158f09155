/*
 * Reads and changes how firmly each widget is kept on the desktop. The mode is not stored as one
 * value but derived from flags in the runtime, which the set command writes after all its checks
 * have passed. It then elevates or demotes the window, lets the day's watchdog react to the new
 * flags, and finally emits the mode that is really in effect.
 */
#include "widgets/display_modes.h"

#include "widgets/promotion.h"
#include "widgets/window_styles.h"

namespace norlet::widgets {

using framework::arg;
using framework::optional_arg;
using namespace platform;

namespace {
const char* yes(bool b) { return b ? "true" : "false"; }
bool known_view(std::string_view v) { return v == kDayLabel || v == kMonthLabel; }
bool known_mode(std::string_view m) { return m == "normal" || m == "resident" || m == "topmost"; }
}  // namespace

std::string effective_display_mode(const WidgetRuntime& rt, std::string_view view) {
  // An embedded month reports "resident" whatever its other flags say, and resident wins over
  // topmost.
  if (view == kMonthLabel) {
    if (rt.month_embedded.load() || rt.month_resident_mode.load()) return "resident";
    return rt.month_topmost_mode.load() ? "topmost" : "normal";
  }
  return rt.day_resident_mode.load() ? "resident" : "normal";
}

// Never fails: a missing, non-string or unknown view gives [false, false]. The same flag fills
// both places of the pair.
CommandResult get_widget_promote_state(framework::App& app, const framework::Call& call) {
  auto view = optional_arg<Json>(call, "view");
  auto& rt = widget_runtime(app);
  bool promoted = false;
  if (view && *view && (*view)->is_string()) {
    auto v = (*view)->get<std::string>();
    if (v == kDayLabel) promoted = rt.day_elevated.load();
    if (v == kMonthLabel) promoted = rt.month_elevated.load();
  }
  return Json::array({promoted, promoted});
}

CommandResult get_desktop_widget_display_mode(framework::App& app, const framework::Call& call) {
  auto view = arg<std::string>(call, "view");
  if (!view) return fail(view.error());
  if (!known_view(*view)) return fail("unsupported desktop widget view: " + *view);
  return Json(effective_display_mode(widget_runtime(app), *view));
}

CommandResult set_desktop_widget_display_mode(framework::App& app, const framework::Call& call) {
  auto view = arg<std::string>(call, "view");
  if (!view) return fail(view.error());
  auto mode = arg<std::string>(call, "mode");
  if (!mode) return fail(mode.error());
  if (!known_view(*view)) return fail("unsupported desktop widget view: " + *view);
  if (!known_mode(*mode)) return fail("unsupported desktop widget display mode: " + *mode);
  auto& rt = widget_runtime(app);
  if (*view == kMonthLabel) {
    if (rt.month_embedded.load() && *mode != "resident") return fail("embedded desktop month is fixed to resident mode");
    // Both flags are written each time, so one mode replaces the other: "topmost" leaves false and
    // true, "normal" leaves both false.
    rt.month_resident_mode.exchange(*mode == "resident");
    rt.month_topmost_mode.exchange(*mode == "topmost");
  } else {
    // Because the day is turned away here, the topmost branch below can name the month directly.
    if (*mode == "topmost") return fail("desktop-day topmost is the pin-card action, not a widget display mode");
    rt.day_resident_mode.exchange(*mode == "resident");
  }
  if (*mode == "topmost") {
    elevate_widget(app, kMonthLabel);
    if (auto month = app.window(kMonthLabel)) {
      month->set_always_on_top(true);
      if (auto h = handle_of(app, *month)) {
        // Without the no-activate style a click can activate the month again.
        app.desktop().set_ex_style(*h, app.desktop().ex_style(*h) & ~kWsExNoActivate);
        app.desktop().set_window_pos(*h, 0, 0, 0, 0, 0, kFrameOnly);
      }
    }
  } else {
    demote_widget(app, *view);
  }
  // Must follow the flag change, since the watchdog decides from the resident flag.
  if (*view == kDayLabel) sync_day_passive_watchdog(app, "display-mode-changed");
  auto effective = effective_display_mode(rt, *view);
  app.emit_to(*view, kDisplayModeChangedEvent, Json(effective));
  return Json(effective);
}

// The timer itself is not stopped. With neither resident mode nor a rescue set, day_protection_on
// is false and the ticks do nothing, so the widget is sunk here once.
void sync_day_passive_watchdog(framework::App& app, std::string_view reason) {
  auto& rt = widget_runtime(app);
  bool resident = rt.day_resident_mode.load();
  bool elevated = rt.day_elevated.load();
  // Read before the flags are cleared, so the closing log line shows the state on entry.
  bool show_desktop = rt.day_had_show_desktop.load();
  bool rescue = rt.day_had_explicit_rescue.load();
  bool resumed = resident || rescue;
  if (!resumed) {
    bool had_show = rt.day_had_show_desktop.exchange(false);
    bool had_rescue = rt.day_had_explicit_rescue.exchange(false);
    if (had_show || had_rescue) {
      rt.debug(std::string("[display-desktop-end] view=desktop-day had_show_desktop=") + yes(had_show) +
               " had_explicit_rescue=" + yes(had_rescue));
    }
    if (auto day = app.window(kDayLabel)) sink_widget_to_bottom(app, *day);
  }
  rt.debug(std::string("desktop-day passive watchdog -> ") + (resumed ? "resumed" : "paused") +
           " reason=" + std::string(reason) + " day_resident=" + yes(resident) + " day_elevated=" + yes(elevated) +
           " day_show_desktop=" + yes(show_desktop) + " explicit_summon_rescue=" + yes(rescue));
}

}  // namespace norlet::widgets
