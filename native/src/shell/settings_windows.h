#pragma once
// The settings, about and feedback windows: each exists at most once, is
// found again by its label, and is a frameless transparent web view whose
// page draws its own title bar.
#include <optional>
#include <string>

#include "framework/app.h"
#include "core/command.h"

namespace norlet::shell {

// Opens the settings window on a section for the account commands: values go
// into the URL as given, a reused window keeps its size and place.
void show_settings_window(framework::App& app, const std::string& section, const std::optional<std::string>& theme);

std::expected<void, std::string> open_settings_window(framework::App& app, const std::string& section,
                                                      const std::string& theme);
std::expected<void, std::string> open_about_window(framework::App& app, const std::string& theme);
std::expected<void, std::string> open_feedback_window(framework::App& app, const std::string& theme);
void close_settings_window(framework::App& app);

std::vector<CommandEntry> settings_window_commands();

}  // namespace norlet::shell
