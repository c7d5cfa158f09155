#pragma once
// The day widget's page commands for keys, size, place and layout: the page
// moves, sizes and focuses its own window only through these.
#include "framework/app.h"
#include "framework/call.h"
#include "core/command.h"

namespace norlet::widgets {

inline constexpr double kDayExpandedWidth = 840;
inline constexpr double kDayNarrowWidth = 420;
inline constexpr double kDayNoMonitorHeight = 700;
inline constexpr double kDayBottomRoom = 20;
inline constexpr double kTeamDetailWidth = 460;
inline constexpr double kHabitWorkbenchWidth = 500;
inline constexpr const char* kTeamDetailLabel = "team-task-detail";

CommandResult activate_desktop_day_for_input(framework::App& app, const framework::Call& call);
CommandResult deactivate_desktop_day(framework::App& app, const framework::Call& call);
CommandResult set_desktop_day_size(framework::App& app, const framework::Call& call);
CommandResult set_desktop_day_position(framework::App& app, const framework::Call& call);
CommandResult get_desktop_day_position(framework::App& app, const framework::Call& call);
CommandResult set_desktop_day_expanded(framework::App& app, const framework::Call& call);
// The file-dialog lock: widgets pushed below the applications while it holds.
CommandResult set_native_file_dialog_active(framework::App& app, const framework::Call& call);

}  // namespace norlet::widgets
