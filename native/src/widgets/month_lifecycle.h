#pragma once
// The month widget window: built beside the day widget, shown without taking
// the focus, kept on hide, destroyed on a user's close or a logout. Opening
// also subclasses it (procedure, 100 ms timer, watchdog) once per window.
#include <expected>
#include <string>

#include "framework/app.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets {

inline constexpr int kMonthWidth = 680;
inline constexpr int kMonthNoDayHeight = 700;
inline constexpr int kMonthMinWidth = 360;
inline constexpr int kMonthMinHeight = 420;
inline constexpr const char* kMonthTitle = "桌面月视图";
inline constexpr const char* kMonthPage = "desktop-month.html";
inline constexpr const char* kMonthVisibilityEvent = "desktop-month-visibility";
inline constexpr const char* kMonthEmbeddedEvent = "desktop-month-embedded-changed";
inline constexpr const char* kMonthOldProcProp = "_month_oldwp_v1";
inline constexpr std::uint64_t kMonthChromeRetryMs = 200;

// Logical inner height: the day widget's, with the floor; the no-day value
// when there is no day widget or its size cannot be read.
int month_build_height(framework::App& app);
framework::WindowOptions month_widget_options(framework::App& app);

std::expected<void, std::string> open_desktop_month(framework::App& app);
// Hides the month and resets its promotion and input state.
std::expected<void, std::string> refresh_desktop_month_visibility(framework::App& app);
// Destroys the month window and resets every month flag; the pages hear it
// even when there is no window.
std::expected<void, std::string> announce_desktop_month_closed(framework::App& app);
// The subclass, its timer and the watchdog; once per window.
void install_month_no_minimize_hook(framework::App& app, framework::Window& month);
// What the day page and the habit and team windows read: embedded and shown.
bool desktop_month_embedded_shown(const WidgetRuntime& rt);

}  // namespace norlet::widgets
