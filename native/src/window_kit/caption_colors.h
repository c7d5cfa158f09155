#pragma once
// Native caption colours per theme, and note_current_theme, through which the
// pages report the theme the user chose.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "core/command.h"

namespace norlet::window_kit {

struct CaptionColors {
  std::string_view theme;
  std::string_view log_name;
  std::uint32_t caption;  // COLORREF 0x00BBGGRR
  std::uint32_t text;
};

// The row of the theme id, compared exactly; none for any other id.
std::optional<CaptionColors> caption_colors(std::string_view theme);
void apply_caption_theme(framework::App& app, framework::Window& window, const std::string& label,
                         const std::string& theme);
// Stores the theme, recolours the open windows and three windows' captions.
void note_current_theme(framework::App& app, const std::string& theme);

std::vector<CommandEntry> theme_commands();

}  // namespace norlet::window_kit
