#pragma once
// The user's one key for the day widget: shown, brought above what covers
// it, put back on the desktop or hidden, depending on where it stands.
#include "framework/app.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets {

inline constexpr int kShellWalkLimit = 600;
inline constexpr int kCoverSamples = 10;
inline constexpr float kCoveredThreshold = 0.6f;

// Runs on the main thread.
void toggle_day_action(framework::App& app);
// At least 60% of the widget lies under other windows (the desktop's own host aside).
bool day_widget_covered(framework::App& app, framework::Window& day);
// A window of the shell's desktop layer lies above the widget (within 600 steps).
bool shell_desktop_above_widget(framework::App& app, framework::Window& day);

}  // namespace norlet::widgets
