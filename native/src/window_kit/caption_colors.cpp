/*
 * Looks up a theme's caption and text colour and pushes them to windows through DWM, along with a
 * window background. A theme reported by a page enters through the command, is stored if the
 * credentials state exists, then sets backgrounds by darkness and label, and last repaints the
 * captions in the fixed window list. A step skips what it cannot find, so a theme without a table
 * row is still stored and still decides the backgrounds.
 */
#include "window_kit/caption_colors.h"

#include <array>

#include "core/app_credentials.h"
#include "core/diagnostics.h"
#include "window_kit/window_helpers.h"

namespace norlet::window_kit {
namespace {
using framework::App;
using framework::Window;

// The colours put blue in the high byte and red in the low one: 0x352A1A is red 0x1A, green 0x2A,
// blue 0x35. A web colour needs its outer bytes swapped before it goes in here.
constexpr std::array<CaptionColors, 12> kCaptionTable{{
    {"ink", "ink", 0x352A1A, 0xD2E1E8},
    {"dark", "deep_night", 0x1B0F0A, 0xF9F5F1},
    {"light", "warm_light", 0xEAF1F5, 0x24272C},
    {"sepia", "champagne_glow", 0xF1F8FF, 0x1F2838},
    {"mint", "sage_mint", 0xE2EBE8, 0x242F2C},
    {"sakura", "sakura", 0xF2F0FB, 0x302A4A},
    {"ocean", "air_blue", 0xFFFCF8, 0x463216},
    {"iris", "iris_pearl", 0xFEF3FC, 0x432235},
    {"lilac", "lilac", 0xF8F0F5, 0x40252D},
    {"mountain", "mountain", 0x5A4A2D, 0xFFF9F0},
    {"harbor", "night_harbor", 0x552A0B, 0xFFF7EE},
    {"high-contrast", "high_contrast", 0x000000, 0xFFFFFF},
}};

// Windows whose native caption follows the theme.
constexpr std::array<const char*, 3> kCaptionWindows{"note-editor", "dispatch-3d-launcher", "dispatch-3d-workbench"};

// Windows that go light with a light theme; the settings window always stays
// transparent and the rest keep what they have.
bool follows_light_theme(const std::string& label) {
  return label == "team" || label == "about" || label == "login" || label == "dispatch" || label == "feedback" ||
         label.starts_with("edit-todo-");
}

CommandResult note_current_theme_command(App& app, const framework::Call& call) {
  auto theme = framework::arg<std::string>(call, "theme");
  if (!theme) return fail(theme.error());
  // Checked only so that the call fails without the state; note_current_theme looks it up again
  // itself and carries on when there is none.
  auto creds = state_arg<AppCredentials>(app, call, "state");
  if (!creds) return fail(creds.error());
  note_current_theme(app, *theme);
  return ok();
}
}  // namespace

std::optional<CaptionColors> caption_colors(std::string_view theme) {
  for (const auto& row : kCaptionTable) {
    if (row.theme == theme) return row;
  }
  return std::nullopt;
}

void apply_caption_theme(App& app, Window& window, const std::string& label, const std::string& theme) {
  auto row = caption_colors(theme);
  if (!row) return;
  auto hwnd = native_handle(app, window);
  if (!hwnd) return;
  auto hr_caption = app.desktop().dwm_set_attribute(*hwnd, platform::kDwmwaCaptionColor, row->caption);
  auto hr_text = app.desktop().dwm_set_attribute(*hwnd, platform::kDwmwaTextColor, row->text);
  // Both results are only logged, so a refused caption colour does not hold back the text colour.
  stderr_line("[" + label + "] apply_" + std::string(row->log_name) + "_caption hr_caption=" + hr_hex(hr_caption) +
              " hr_text=" + hr_hex(hr_text));
}

void note_current_theme(App& app, const std::string& theme) {
  if (theme.empty()) return;
  if (auto creds = app.try_state<AppCredentials>()) creds->set_theme(theme);
  const bool dark = is_dark_theme(theme);
  // Under a light theme a window outside both label tests is not touched, so it keeps the
  // transparent background an earlier dark theme gave it.
  for (auto& w : app.windows()) {
    const auto& label = w->label();
    if (dark || label == "settings") {
      set_background(app, *w, kTransparent);
    } else if (follows_light_theme(label)) {
      set_background(app, *w, kLightWindowBackground);
    }
  }
  for (const char* label : kCaptionWindows) {
    if (auto w = app.window(label)) apply_caption_theme(app, *w, label, theme);
  }
}

std::vector<CommandEntry> theme_commands() {
  return {{"note_current_theme", CommandMode::InPlace, sync_body(note_current_theme_command)}};
}

}  // namespace norlet::window_kit
