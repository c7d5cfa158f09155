#pragma once
// The tray icon, the program's permanent presence: a left click brings the
// widgets back onto the desktop, a double click summons the day widget above
// everything, and the menu on the right button offers a screenshot and quit.
#include <cstdint>
#include <expected>
#include <string>

#include "framework/app.h"
#include "framework/desktop_services.h"
#include "core/command.h"

namespace norlet::shell {

inline constexpr const char* kTrayId = "norlet";
inline constexpr const char* kTrayTooltip = "Norlet";
inline constexpr const char* kMenuScreenshot = "screenshot";
inline constexpr const char* kMenuQuit = "quit";
inline constexpr std::uint64_t kSingleClickWaitMs = 550;
inline constexpr std::int64_t kAfterDoubleClickMs = 700;

std::expected<framework::Menu, std::string> build_tray_menu(framework::App& app, bool logged_in);
void refresh_tray_menu(framework::App& app, bool logged_in);
// Creates the icon with the menu for the login state and keeps it; a second one is dropped.
std::expected<void, std::string> create_app_tray(framework::App& app, bool logged_in);
std::shared_ptr<framework::TrayIcon> app_tray_icon(framework::App& app);

void on_tray_icon_event(framework::App& app, const framework::TrayIconEvent& event);
void on_tray_menu_event(framework::App& app, const std::string& item_id);
// The delay thread's body, and what it decides once the wait is over.
void on_tray_click(framework::App& app, std::uint64_t click);
bool single_click_still_wanted(framework::App& app, std::uint64_t click);
void single_click_action(framework::App& app, std::uint64_t click);
void summon_desktop_day_from_tray(framework::App& app, bool overflow_was_foreground);

std::vector<CommandEntry> tray_commands();

}  // namespace norlet::shell
