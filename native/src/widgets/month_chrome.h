#pragma once
// The month widget's small native operations that its procedure, its
// watchdog, the embedded switch and the maximize share: the style guards,
// the chrome diagnostics, the desk-widget foreground test and the lock that
// keeps the month below an overlapping companion window.
#include <optional>
#include <string_view>

#include "framework/app.h"
#include "platform/desktop.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets {

// Caption, system menu, minimize and maximize boxes; the sizing frame stays.
inline constexpr std::uint32_t kMonthForbiddenStyle = 0x00CB0000;
inline constexpr std::uint32_t kMonthEmbeddedExStyle = platform::kWsExNoActivate | platform::kWsExToolWindow;
inline constexpr std::uint64_t kMonthChromeLogCap = 160;

constexpr std::uint32_t sanitized_month_style(std::uint32_t style) { return style & ~kMonthForbiddenStyle; }
std::string hex8(std::uint32_t value);
const char* month_message_name(platform::Msg msg);

// One diagnostics line, only for the first 160 calls of the process.
void log_month_chrome_diagnostics(WidgetRuntime& rt, platform::Hwnd month, std::string_view stage, platform::Msg msg,
                                  platform::WParam wp, std::optional<platform::LResult> result);
// Non-client rendering off and the forbidden style bits stripped.
void month_chrome_guard(WidgetRuntime& rt, platform::Hwnd month);
// While embedded: puts back the no-activate and tool-window bits.
void restore_embedded_month_exstyle(WidgetRuntime& rt, platform::Hwnd month);
bool foreground_is_desk_widget_or_desktop(const platform::Desktop& d);
bool companion_in_front_of_desktop(const WidgetRuntime& rt, platform::Hwnd month, platform::Hwnd candidate, bool skip);
// True while a companion window overlaps the month; the month is kept directly below it.
bool lock_month_below_foreground_widget(WidgetRuntime& rt, platform::Hwnd month);

// The sizing frame on or off; false when the window has no handle any more.
bool set_month_resizable(framework::App& app, framework::Window& month, bool on);

}  // namespace norlet::widgets
