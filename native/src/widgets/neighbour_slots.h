#pragma once
// What the widgets give the other subsystems through the desktop-widgets
// slot, and the plugin whose teardown ends the widgets' threads.
#include "framework/app.h"

namespace norlet::widgets {

// The team subsystem's close of its detail window beside the widget.
void destroy_team_task_detail(framework::App& app);

// Fills the desktop-widgets slot with this module's operations.
void install_widget_neighbours();

// Ends the widgets' threads (watchdogs, retries) with the application.
framework::Plugin widgets_plugin();

}  // namespace norlet::widgets
