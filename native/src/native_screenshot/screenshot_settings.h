#pragma once
// The remembered quick-save folder in screenshot-save-settings.json.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "framework/app.h"

namespace norlet::native_screenshot {

// The settings file's path; creates the folder that holds it on every call.
std::expected<std::filesystem::path, std::string> screenshot_settings_path(framework::App& app);

// The folder text as stored, when it names an existing directory. Anything
// unreadable counts as no folder and is not reported.
std::optional<std::string> load_default_screenshot_dir(framework::App& app);
std::optional<std::string> read_default_dir(const std::string& file_text);

}  // namespace norlet::native_screenshot
