// The team task detail window: a side window flush against the day widget's
// left edge. It belongs to the desk widgets rather than to the ordinary
// windows: never in the taskbar, never activated by a click, and only one
// side window stands beside the day widget at a time.
#include <algorithm>

#include "core/app_credentials.h"
#include "core/diagnostics.h"
#include "core/neighbours.h"
#include "window_kit/child_app_state.h"
#include "window_kit/window_helpers.h"
#include "team/team_windows.h"

namespace norlet::team {
namespace {

// One application per process, so one detail window.
std::atomic<platform::Hwnd> detail_hwnd{0};

using framework::App;
using framework::Window;

inline constexpr const char* kDetailTitle = "任务详情";
inline constexpr int kDetailWidth = 460;
inline constexpr int kDetailMinWidth = 460, kDetailMinHeight = 480;
inline constexpr int kDetailHeightFloor = 420;
inline constexpr int kDetailDefaultHeight = 700;
inline constexpr const char* kDeskWidgetProp = "QuonDeskWidget";

double scale_of(App& app, platform::Hwnd hwnd) {
  auto& d = app.desktop();
  if (auto dpi = d.dpi_for_window(hwnd)) return dpi / 96.0;
  auto m = d.monitor_info(d.monitor_from_window(hwnd, platform::kMonitorDefaultToNearest));
  return m ? m->scale : 1.0;
}

int height_from_day(App& app) {
  auto day = app.window(kDayLabel);
  if (!day) return detail_height(std::nullopt, 1.0);
  auto h = window_kit::native_handle(app, *day);
  // The day page's own height, sizing border included, as the team window takes it.
  auto inner = h ? day->inner_rect() : std::nullopt;
  if (!inner) return detail_height(std::nullopt, 1.0);
  return detail_height(inner->height(), scale_of(app, *h));
}

// On and off again: the window comes to the top of the ordinary band
// without staying above everything. With raise_day the day widget goes up
// first and the detail once more, so the detail ends above it.
void lift(App& app, Window& detail, bool raise_day) {
  (void)detail.set_always_on_top(true);
  (void)detail.set_always_on_top(false);
  if (!raise_day) return;
  if (auto day = app.window(kDayLabel)) {
    (void)day->set_always_on_top(true);
    (void)day->set_always_on_top(false);
  }
  (void)detail.set_always_on_top(true);
  (void)detail.set_always_on_top(false);
}

void set_transparent(App& app, Window& window) { window_kit::set_background(app, window, window_kit::kTransparent); }

void set_no_activate(App& app, platform::Hwnd h, bool on) {
  auto& d = app.desktop();
  auto ex = d.ex_style(h);
  d.set_ex_style(h, on ? (ex | platform::kWsExNoActivate) : (ex & ~platform::kWsExNoActivate));
}

void retarget(App& app, Window& window, const std::optional<std::string>& team_id,
              const std::optional<std::string>& task_id, const std::string& theme, bool raise_day) {
  (void)window.unminimize();
  (void)window.show();
  (void)neighbours::desktop_widgets()->place_beside_desktop_day(app, window, false, kDetailWidth);
  if (auto h = window_kit::native_handle(app, window)) detail_hwnd.exchange(*h);
  lift(app, window, raise_day);
  set_transparent(app, window);
  if (!theme.empty()) app.emit_to(kDetailLabel, "theme-changed", Json(theme));
  app.emit_to(kDetailLabel, "team-task-detail-navigate", navigate_payload(team_id, task_id));
  app.emit("team-task-detail-visibility", Json(true));
}

framework::WindowOptions detail_options(const std::string& url, int height) {
  auto o = window_kit::webview_window(kDetailLabel, url);
  o.title = kDetailTitle;
  o.width = kDetailWidth;
  o.height = height;
  o.min_width = kDetailMinWidth;
  o.min_height = kDetailMinHeight;
  o.resizable = true;
  o.maximizable = true;
  o.minimizable = true;
  o.decorations = false;
  o.shadow = true;
  o.transparent = true;
  o.background = window_kit::kTransparent;
  o.skip_taskbar = true;
  o.focused = false;
  o.visible = false;
  o.center = false;
  o.always_on_top = false;
  const auto& f = widget_flags();
  o.init_scripts = {
      window_kit::child_app_state_script(f.day_elevated.load() || f.month_elevated.load(), window_kit::kGlobalStateAttribute)};
  return o;
}

std::expected<void, std::string> open_new(App& app, const std::optional<std::string>& team_id,
                                          const std::optional<std::string>& task_id, const std::string& theme,
                                          bool raise_day) {
  auto built = app.build_window(detail_options(detail_url(theme, team_id, task_id), height_from_day(app)));
  if (!built) {
    stderr_line("[team-task-detail] build failed: " + built.error());
    return std::unexpected(built.error());
  }
  Window& window = **built;
  (void)neighbours::desktop_widgets()->place_beside_desktop_day(app, window, true, kDetailWidth);
  set_transparent(app, window);
  // Non-activating before its first show: the show must not take the
  // activation from the application the user works in.
  if (auto h = window_kit::native_handle(app, window)) set_no_activate(app, *h, true);
  // A failed first show leaves the window hidden; the next open shows it.
  if (!window.show()) return std::unexpected(std::string("window `team-task-detail` could not be shown"));
  app.emit("team-task-detail-visibility", Json(true));
  auto h = window_kit::native_handle(app, window);
  if (h) {
    detail_hwnd.exchange(*h);
    set_no_activate(app, *h, true);
    app.desktop().set_prop(*h, kDeskWidgetProp, 1);
  }
  lift(app, window, raise_day);
  neighbours::desktop_widgets()->force_transparent_compose(app, window, kDetailLabel);
  if (h) {
    auto hr = app.desktop().dwm_set_attribute(*h, platform::kDwmwaWindowCornerPreference, platform::kDwmwcpDoNotRound);
    stderr_line(std::string("[") + kDetailLabel + "] force_square_corners hr=" + hr_hex(hr));
  }
  return {};
}

}  // namespace

std::string detail_url(const std::string& theme, const std::optional<std::string>& team_id,
                       const std::optional<std::string>& task_id) {
  std::string query;
  auto add = [&](const char* key, const std::string& value) {
    if (value.empty()) return;
    if (!query.empty()) query += '&';
    query += std::string(key) + "=" + window_kit::encode_query_value(value);
  };
  add("theme", theme);
  add("team", team_id.value_or(""));
  add("task", task_id.value_or(""));
  return "team-task-detail.html?" + query;
}

int detail_height(std::optional<int> day_height, double scale) {
  if (!day_height) return kDetailDefaultHeight;
  if (scale <= 0) scale = 1.0;
  return std::max(static_cast<int>(*day_height / scale), kDetailHeightFloor);
}

Json navigate_payload(const std::optional<std::string>& team_id, const std::optional<std::string>& task_id) {
  return Json{{"team_id", team_id ? Json(*team_id) : Json(nullptr)},
              {"task_id", task_id ? Json(*task_id) : Json(nullptr)}};
}

std::string detail_theme(App& app, const std::optional<std::string>& theme) {
  if (theme && !theme->empty()) return *theme;
  auto creds = app.try_state<AppCredentials>();
  return creds ? creds->theme() : std::string(AppCredentials::kDefaultTheme);
}

std::expected<void, std::string> open_team_task_detail_window(App& app, const std::optional<std::string>& team_id,
                                                              const std::optional<std::string>& task_id,
                                                              const std::string& theme) {
  auto widgets = neighbours::desktop_widgets();
  if (!widget_flags().month_embedded.load()) (void)widgets->refresh_desktop_month_visibility(app);
  widgets->hide_habit_workbench(app, false);
  // Read before anything shows: afterwards the detail itself is in front.
  auto day = app.window(kDayLabel);
  auto month = app.window(kMonthLabel);
  const bool raise_day = widgets->foreground_is_widget_or_shell(app, day.get(), month.get());
  if (auto window = app.window(kDetailLabel)) {
    retarget(app, *window, team_id, task_id, theme, raise_day);
    return {};
  }
  return open_new(app, team_id, task_id, theme, raise_day);
}

platform::Hwnd team_task_detail_hwnd() { return detail_hwnd.load(); }

void destroy_team_task_detail(App& app) {
  detail_hwnd.exchange(0);
  if (auto window = app.window(kDetailLabel)) (void)window->close();
  app.emit("team-task-detail-visibility", Json(false));
}

}  // namespace norlet::team
