#pragma once
// Closing and framing the session's windows.
#include <string>
#include <string_view>

#include "framework/app.h"

namespace norlet::session {

// The framework's ordinary close, posted so it takes effect in a later turn.
bool post_close(framework::App& app, const std::string& label);
// Applies the square-corner and no-border settings with their diagnostic lines.
void force_square_no_border(framework::App& app, framework::Window& window, std::string_view tag);

}  // namespace norlet::session
