// The team window: the team panel as a window of its own, built once and
// brought back on every later show. Its destruction takes the dispatch
// window with it.
#include <algorithm>

#include "core/app_credentials.h"
#include "core/neighbours.h"
#include "framework/close_request.h"
#include "window_kit/child_app_state.h"
#include "window_kit/window_helpers.h"
#include "team/team_windows.h"

namespace norlet::team {
namespace {

using framework::App;

inline constexpr const char* kTeamTitle = "团队";
inline constexpr LogicalSize kTeamDefaultSize{420, 700};
inline constexpr int kTeamMinWidth = 360;
inline constexpr int kTeamMinHeight = 420;

std::string held_theme_or_dark(App& app) {
  auto creds = app.try_state<AppCredentials>();
  return creds ? creds->theme() : std::string(AppCredentials::kDefaultTheme);
}

double scale_of(App& app, platform::Hwnd hwnd) {
  auto& d = app.desktop();
  if (auto dpi = d.dpi_for_window(hwnd)) return dpi / 96.0;
  auto m = d.monitor_info(d.monitor_from_window(hwnd, platform::kMonitorDefaultToNearest));
  return m ? m->scale : 1.0;
}

LogicalSize size_from_day(App& app) {
  auto day = app.window(kDayLabel);
  if (!day) return kTeamDefaultSize;
  auto h = window_kit::native_handle(app, *day);
  if (!h) return team_window_size(std::nullopt, 1.0);
  // The day page's own size, not the model's client area, which leaves out
  // the sizing border of the resizable widget.
  auto inner = day->inner_rect();
  if (!inner) return team_window_size(std::nullopt, 1.0);
  return team_window_size(LogicalSize{inner->width(), inner->height()}, scale_of(app, *h));
}

bool widgets_elevated() {
  const auto& f = widget_flags();
  return f.day_elevated.load() || f.month_elevated.load();
}

// The dispatch window lives only as long as the team window.
void on_team_window_event(App& app, framework::WindowEventKind kind) {
  if (kind != framework::WindowEventKind::Destroyed) return;
  if (auto dispatch = app.window(kDispatchLabel)) (void)framework::request_close(app, *dispatch);
}

}  // namespace

framework::Rgba theme_background(std::string_view theme) {
  return window_kit::is_dark_theme(theme) ? window_kit::kTransparent : window_kit::kLightWindowBackground;
}

LogicalSize team_window_size(std::optional<LogicalSize> day, double scale) {
  if (!day) return kTeamDefaultSize;
  if (scale <= 0) scale = 1.0;
  int w = static_cast<int>(day->width / scale);
  int h = static_cast<int>(day->height / scale);
  return {std::max(w, kTeamMinWidth), std::max(h, kTeamMinHeight)};
}

void open_team_window(App& app) {
  const std::string theme = held_theme_or_dark(app);
  const auto colour = theme_background(theme);
  if (auto window = app.window(kTeamLabel)) {
    window_kit::set_background(app, *window, colour);
    app.emit_to(kTeamLabel, "theme-changed", Json(theme));
    if (auto h = window_kit::native_handle(app, *window)) app.desktop().show_window(*h, platform::kSwRestore);
    window_kit::bring_window_to_front(app, *window);
    return;
  }
  const LogicalSize size = size_from_day(app);
  auto o = window_kit::webview_window(kTeamLabel, "team-standalone-v2.html?theme=" + window_kit::encode_query_value(theme));
  o.title = kTeamTitle;
  o.width = size.width;
  o.height = size.height;
  o.resizable = true;
  o.maximizable = false;
  o.minimizable = true;
  o.decorations = false;
  o.shadow = false;
  o.transparent = true;
  o.background = colour;
  o.center = true;
  o.visible = true;
  o.focused = true;
  o.skip_taskbar = false;
  o.init_scripts = {window_kit::child_app_state_script(widgets_elevated(), window_kit::kGlobalStateAttribute)};
  auto built = app.build_window(std::move(o));
  if (!built) return;  // silent: the team window has no one to tell
  (void)window_kit::set_webview_background(app, **built, colour);
  window_kit::bring_window_to_front(app, **built);
  (*built)->listen_events([&app](framework::WindowEventKind kind, const Json&) { on_team_window_event(app, kind); });
}

}  // namespace norlet::team
