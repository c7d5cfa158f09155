#pragma once
// Window helpers of the session's windows.
#include <string>
#include <string_view>

#include "framework/app.h"
#include "shell/child_app_state.h"
#include "shell/stderr_line.h"
#include "shell/window_helpers.h"

namespace norlet::session {

// The shared window helpers, under the names the session's code uses.
using shell::bring_window_to_front;
using shell::encode_query_value;
inline constexpr const char* kCommonBrowserArgs = shell::kBrowserArgs;
using shell::stderr_line;
inline std::string child_app_state_script(bool enabled) {
  return shell::child_app_state_script(enabled, shell::kGlobalStateAttribute);
}

// The framework's ordinary close, posted so it takes effect in a later turn.
bool post_close(framework::App& app, const std::string& label);
// Applies the square-corner and no-border settings with their diagnostic lines.
void force_square_no_border(framework::App& app, framework::Window& window, std::string_view tag);

}  // namespace norlet::session
