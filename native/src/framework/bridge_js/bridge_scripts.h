#pragma once
// The host bridge every page of the program's origin receives, as text.
#include <string>
#include <vector>

namespace norlet::framework {

// The ten host bridge scripts in the order pages run them: the core bridge,
// then the plugin parts (autostart, dialog, global shortcut, notification,
// opener, process, store, updater, websocket). The core bridge is a function
// expression; bind it with bind_core_bridge before running it.
std::vector<std::string> host_bridge_scripts();

// The core bridge applied to the invoke key, the window's token and label.
std::string bind_core_bridge(const std::string& core, const std::string& invoke_key,
                             const std::string& token, const std::string& label);

// The framework's own drag-region script.
const std::string& drag_script();

// Marker attribute of drag regions, and the page events of window moves,
// resizes and focus changes.
inline constexpr const char* kDragRegionAttribute = "data-norlet-drag-region";
inline constexpr const char* kWindowMovedEvent = "norlet://window-moved";
inline constexpr const char* kWindowResizedEvent = "norlet://window-resized";
inline constexpr const char* kWindowFocusEvent = "norlet://window-focus";

}  // namespace norlet::framework
