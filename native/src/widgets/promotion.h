#pragma once
// Promoting a widget above the applications and returning it to the desk:
// the z-state change, the window styling, the solid look in its page and the
// two events that tell the page.
#include <string>
#include <string_view>

#include "framework/app.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets {

inline constexpr const char* kPromotedEvent = "desktop-widget-promoted";
inline constexpr const char* kDemotedEvent = "desktop-widget-demoted";

// Stores the view's new state and target and logs the change; the new record.
WidgetZState set_widget_z_state(WidgetRuntime& rt, std::string_view view, ZState state, platform::Hwnd target,
                                std::string_view reason);
WidgetZState read_widget_z_state(const WidgetRuntime& rt, std::string_view view);

void elevate_widget(framework::App& app, const std::string& view);
void follow_day_summon(framework::App& app);
void demote_widget(framework::App& app, const std::string& view);
std::string promoted_dom_script(bool enabled);
// Writes a line to standard error when the page cannot be reached.
void sync_widget_promoted_dom(WidgetRuntime& rt, framework::Window& window, bool enabled);
// Every open child window follows the widgets' promoted state.
void sync_child_windows(framework::App& app);
// The day's show-desktop episode ends and the Win+D machine starts over.
void end_day_episode(WidgetRuntime& rt);

}  // namespace norlet::widgets
