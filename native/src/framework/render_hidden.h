#pragma once
// Hidden but rendering: a window that the model (and every caller) keeps
// hidden, while the backend maps the real window where nobody sees it, so
// that its page keeps getting animation frames and can draw before it is
// shown. A hidden web view's page gets none.
#include "framework/app.h"

namespace norlet::framework {

inline constexpr const char* kRenderHiddenProp = "NorletRenderHidden";
// Set on the windows that live at desk level (the widgets and desk cards):
// the backend keeps them on every workspace and below other programs.
inline constexpr const char* kDeskLevelProp = "QuonDeskWidget";

// Marks a built window and lets the backend place it; false when it has gone.
bool set_render_hidden(App& app, Window& window);
bool renders_hidden(App& app, const Window& window);

}  // namespace norlet::framework
