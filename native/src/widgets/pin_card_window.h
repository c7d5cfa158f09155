#pragma once
// The pin card: a small always-on-top, never-activated strip that shows the
// day widget's current to-do above every application, and its commands.
#include <optional>
#include <string>
#include <vector>

#include "core/command.h"
#include "framework/app.h"

namespace norlet::widgets {

inline constexpr const char* kPinCardLabel = "pin-card";
inline constexpr int kPinCardWidth = 380;
inline constexpr int kPinCardHeight = 42;
inline constexpr int kPinCardTopOffset = 16;

struct PinCardPoint {
  int x = 0, y = 0;
  bool operator==(const PinCardPoint&) const = default;
};

framework::WindowOptions pin_card_options(const std::string& theme);
// Centred at the top of the monitor: physical pixels, saturated to the i32 range.
PinCardPoint pin_card_home_on(const platform::Monitor& monitor);
// The day widget's current monitor, else the primary; none without either.
std::optional<PinCardPoint> pin_card_home(framework::App& app);
// The script that gives an open card a new theme; the theme goes in JSON-encoded.
std::string pin_card_retheme_script(const std::string& theme);

std::vector<CommandEntry> pin_card_commands();

}  // namespace norlet::widgets
