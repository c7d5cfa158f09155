#pragma once
// Small window helpers the session's windows need.
#include <string>
#include <string_view>

#include "framework/app.h"

namespace norlet::session {

// The extra browser arguments every window of the program is built with.
inline constexpr const char* kCommonBrowserArgs =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,CalculateNativeWinOcclusion,"
    "IntensiveWakeUpThrottling --autoplay-policy=no-user-gesture-required --disable-background-timer-throttling "
    "--disable-renderer-backgrounding --disable-backgrounding-occluded-windows --disable-3d-apis --disable-gpu "
    "--disable-gpu-compositing --disable-gpu-early-init --disable-gpu-rasterization --disable-software-rasterizer";

std::string encode_query_value(std::string_view text);
std::string child_app_state_script(bool enabled);
void bring_window_to_front(framework::Window& window);
// The framework's ordinary close, posted so it takes effect in a later turn.
bool post_close(framework::App& app, const std::string& label);
// Applies the square-corner and no-border settings with their diagnostic lines.
void force_square_no_border(framework::App& app, framework::Window& window, std::string_view tag);
void stderr_line(const std::string& text);

}  // namespace norlet::session
