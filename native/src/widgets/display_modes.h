#pragma once
// How hard the native side keeps each widget on the desktop ("normal",
// "resident", "topmost" for the month), and the promoted state the pages ask
// for at start because an event sent while a window is built can be lost.
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"
#include "framework/call.h"
#include "core/command.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets {

inline constexpr const char* kDisplayModeChangedEvent = "desktop-widget-display-mode-changed";

std::string effective_display_mode(const WidgetRuntime& rt, std::string_view view);
CommandResult get_widget_promote_state(framework::App& app, const framework::Call& call);
CommandResult get_desktop_widget_display_mode(framework::App& app, const framework::Call& call);
CommandResult set_desktop_widget_display_mode(framework::App& app, const framework::Call& call);
// Pauses the day's protection unless resident mode or an explicit summon holds it.
void sync_day_passive_watchdog(framework::App& app, std::string_view reason);

}  // namespace norlet::widgets
