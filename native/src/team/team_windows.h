#pragma once
// The team feature's windows: the team window, the dispatch window bound to
// its life, and the task detail window beside the day widget. What the
// commands compute before they touch a window is here, for the tests.
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "framework/json.h"
#include "core/window_labels.h"

namespace norlet::team {

inline constexpr const char* kTeamLabel = "team";
inline constexpr const char* kDispatchLabel = "dispatch";
inline constexpr const char* kDetailLabel = "team-task-detail";

struct LogicalSize {
  int width = 0, height = 0;
  bool operator==(const LogicalSize&) const = default;
};

// Transparent for "dark" in any letter case, else the opaque light colour.
framework::Rgba theme_background(std::string_view theme);

// The team window follows the day widget's inner size (physical, at its
// scale) with floors; without one it takes the default.
LogicalSize team_window_size(std::optional<LogicalSize> day_inner_physical, double day_scale);

// {"teamId","teamName","theme"}: compact, keys sorted.
Json dispatch_context(const std::string& team_id, const std::string& team_name, const std::string& theme);
std::string dispatch_url(const std::string& theme, const Json& context);
// The window's initialization script, and the one a re-target evaluates.
std::string dispatch_ctx_script(const Json& context);
std::string dispatch_retarget_script(const Json& context, const std::string& url);

// "team-task-detail.html?" with the theme, team and task parts that are not empty.
std::string detail_url(const std::string& theme, const std::optional<std::string>& team_id,
                       const std::optional<std::string>& task_id);
// Height of a new detail window: the day widget's, raised to the floor.
int detail_height(std::optional<int> day_inner_height_physical, double day_scale);
// {"team_id","task_id"}, null for an absent id.
Json navigate_payload(const std::optional<std::string>& team_id, const std::optional<std::string>& task_id);

// The theme the detail opens with: the argument, else the held theme (even
// an empty one), else "dark" without credentials.
std::string detail_theme(framework::App& app, const std::optional<std::string>& theme);

// Builds or brings back the team window (no event of its own).
void open_team_window(framework::App& app);
std::expected<void, std::string> open_dispatch_window(framework::App& app, const std::string& team_id,
                                                      const std::string& team_name, const std::string& theme);
std::expected<void, std::string> open_team_task_detail_window(framework::App& app,
                                                              const std::optional<std::string>& team_id,
                                                              const std::optional<std::string>& task_id,
                                                              const std::string& theme);
// Destroys the detail window (nothing can veto it) and tells the pages.
void destroy_team_task_detail(framework::App& app);
// The open detail window's handle, 0 without one.
platform::Hwnd team_task_detail_hwnd();

}  // namespace norlet::team
