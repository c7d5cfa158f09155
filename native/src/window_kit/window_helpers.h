#pragma once
// Small helpers the window code of every feature shares: the theme a window
// opens with, page query values, bringing a window forward, wide strings,
// desk-card labels, background colours and the common web-view settings.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/app.h"

namespace norlet::window_kit {

inline constexpr framework::Rgba kTransparent{0, 0, 0, 0};
inline constexpr framework::Rgba kLightWindowBackground{255, 250, 244, 255};

// Every web-view window carries these browser arguments, except the 3D
// workbench, which keeps the GPU (it stops after the occluded-windows switch).
inline constexpr const char* kBrowserArgs =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,CalculateNativeWinOcclusion,"
    "IntensiveWakeUpThrottling --autoplay-policy=no-user-gesture-required --disable-background-timer-throttling "
    "--disable-renderer-backgrounding --disable-backgrounding-occluded-windows --disable-3d-apis --disable-gpu "
    "--disable-gpu-compositing --disable-gpu-early-init --disable-gpu-rasterization --disable-software-rasterizer";

// The argument when non-empty, else the stored theme (empty without credentials).
std::string resolve_theme(const framework::App& app, const std::string& theme);
// Percent-encoding of one page query value: unreserved characters stay.
std::string encode_query_value(std::string_view text);
// "page?k=v&..." with the non-empty values only, each encoded; the bare page without any.
std::string page_url(const std::string& page, const std::vector<std::pair<std::string, std::string>>& query);
// Restores, shows, focuses and lifts a window above the ordinary ones.
void bring_window_to_front(framework::App& app, framework::Window& window);
std::u16string to_wide(std::string_view text);  // with the terminating 0
bool is_desk_card_label(std::string_view label);
bool is_dark_theme(std::string_view theme);  // "dark" in any letter case

// The window's native handle, when it still has one.
std::optional<platform::Hwnd> native_handle(framework::App& app, const framework::Window& window);

// The two steps of a window's background colour: the window's own message,
// then, only when that was taken, the same colour for its web view.
void set_background(framework::App& app, framework::Window& window, framework::Rgba colour);
bool set_window_background(framework::App& app, framework::Window& window, framework::Rgba colour);
std::expected<void, std::string> set_webview_background(framework::App& app, framework::Window& window,
                                                        framework::Rgba colour);
// What the two steps last set (tests and backends read it); none when never set.
std::optional<framework::Rgba> window_background(framework::App& app, const framework::Window& window);
std::optional<framework::Rgba> webview_background(framework::App& app, const framework::Window& window);

// The shared settings of the program's web-view windows.
framework::WindowOptions webview_window(std::string label, std::string url);

// A desk card or popup: a web-view window of a fixed size, hidden until its
// page shows it, unfocused, frameless, shadowless, transparent and off the
// taskbar, with the global child-app state as its first init script. Whether
// it may be minimised is left to the caller.
framework::WindowOptions frameless_window(std::string label, std::string url, int width, int height,
                                          bool always_on_top);

}  // namespace norlet::window_kit
