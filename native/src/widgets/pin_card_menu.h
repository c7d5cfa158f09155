#pragma once
// The pin card's native context menu and the app-wide handler of its choices.
#include <string>

#include "core/command.h"
#include "framework/app.h"
#include "framework/desktop_services.h"

namespace norlet::widgets {

inline constexpr const char* kPinCardToggleId = "pin_card_toggle";
inline constexpr const char* kPinCardResetId = "pin_card_reset_pos";
inline constexpr const char* kPinCardCloseId = "pin_card_close";
// Above this outer height (physical) the card counts as expanded.
inline constexpr int kPinCardExpandedOver = 100;

// The menu as it is offered now: the toggle text follows the card's height.
framework::Menu pin_card_menu(framework::App& app);
CommandResult show_pin_card_context_menu(framework::App& app, const framework::Call& call);
// Acts on the card's three ids; every other menu choice is left alone.
void handle_pin_card_menu_event(framework::App& app, const std::string& id);

// Registers the handler on the app-wide menu listeners; put it before the other plugins.
framework::Plugin pin_card_menu_plugin();

}  // namespace norlet::widgets
