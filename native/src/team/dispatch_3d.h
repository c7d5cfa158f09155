#pragma once
// The 3D dispatch workbench: a launcher shown at once, the workbench built
// hidden in a web context of its own, and the swap after its first frame.
// What the commands compute before they touch a window is here, for the tests.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "core/command.h"
#include "framework/app.h"
#include "framework/json.h"

namespace norlet::team {

inline constexpr const char* kLauncherLabel = "dispatch-3d-launcher";
inline constexpr const char* kWorkbenchLabel = "dispatch-3d-workbench";
inline constexpr const char* kWorkbenchDataFolder = "webview2-dispatch-3d";
// The common set without its last six switches: the workbench keeps WebGL.
inline constexpr const char* kWorkbenchBrowserArgs =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,CalculateNativeWinOcclusion,"
    "IntensiveWakeUpThrottling --autoplay-policy=no-user-gesture-required --disable-background-timer-throttling "
    "--disable-renderer-backgrounding --disable-backgrounding-occluded-windows";
inline constexpr int kDefaultWidgetOpacity = 80;
// A closing workbench is waited for in steps on the clock.
inline constexpr int kClosingWaitSteps = 200;
inline constexpr std::uint64_t kClosingWaitStepMs = 25;

// Set while the workbench window is being closed (its event handler writes it).
std::atomic<bool>& dispatch_3d_closing();
void on_dispatch_3d_window_event(framework::WindowEventKind kind);

// 60..100; absent gives the default.
int clamp_widget_opacity(std::optional<std::int64_t> percent);
// The five keys, compact, in sorted order.
Json dispatch_3d_context(const std::string& team_id, const std::string& team_name, const std::string& theme,
                         int widget_opacity, const Json& member_snapshot);
// The launcher page's `context`, read back into the five keys with the
// program's theme rule; an error when it names no team.
std::expected<Json, std::string> read_dispatch_3d_context(framework::App& app, const Json& context);
// The context with "lang" when `lang` is "zh-CN" or "en-US".
Json with_language(Json context, const std::string& lang);

std::string launcher_url(const std::string& theme, int widget_opacity, const Json& context);
std::string workbench_url(const std::string& theme, const Json& context);
// The new window's initialization script, and the one a re-target evaluates.
std::string dispatch_3d_ctx_script(const Json& context);
std::string dispatch_3d_retarget_script(const Json& context, const std::string& url);

// Calls `done(true)` as soon as no workbench window exists, looking every
// step on the app's clock; `done(false)` after the last step. Runs on the
// runtime's workers, never blocking one.
void wait_for_closed_workbench(framework::App& app, std::function<void(bool gone)> done);

std::vector<CommandEntry> dispatch_3d_commands();

}  // namespace norlet::team
