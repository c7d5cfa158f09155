#pragma once
// The assistant's one window, labelled "chat": built once, then brought back;
// moved for a moment to the top centre of its monitor while the page shows
// the camera viewfinder.
#include <optional>
#include <string>

#include "core/neighbours.h"
#include "framework/app.h"
#include "platform/desktop.h"

namespace norlet::assistant {

inline constexpr const char* kChatLabel = "chat";
inline constexpr const char* kChatTitle = "Norlet · AI 助手";
inline constexpr int kChatWidth = 420, kChatHeight = 640;
// Logical pixels between the monitor's top edge and the centred window.
inline constexpr double kCameraTopGap = 24;
// Logical width assumed when the window's size cannot be read.
inline constexpr double kUnknownChatWidth = 450;

// Evaluated in the page whenever the existing window is brought back.
inline constexpr const char* kChatFocusScript =
    "(function(){try{var c=document.getElementById('composer');if(c)c.focus();}catch(e){}try{window.ChatApp&&"
    "window.ChatApp._refreshWelcomeSuggestions&&window.ChatApp._refreshWelcomeSuggestions();}catch(e){}})();";

// "chat-standalone.html", with "?theme=<encoded>" when a theme is held.
std::string chat_page_url(const std::string& theme);
framework::WindowOptions chat_window_options(const std::string& theme);

// The widgets raised, or the window summoned over an application.
bool chat_app_state();

// Brings the window back or builds it. A failed build answers the framework's text.
Done open_chat_window(framework::App& app, bool over_app);
void close_chat_window(framework::App& app);

// The physical point the window's outer frame moves to: horizontally centred
// on the monitor (its full bounds), 24 logical pixels below its top edge.
platform::Point camera_position(const platform::Monitor& monitor, std::optional<int> outer_width);
void center_chat_for_camera(framework::App& app);
void restore_chat_after_camera(framework::App& app);

// The position saved by the last centring, for tests; it stays saved.
std::optional<platform::Point> saved_camera_position();
void forget_camera_position();

}  // namespace norlet::assistant
