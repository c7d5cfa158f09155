#pragma once
// The system-wide shortcuts: six rebindable actions and the bare Escape key
// while an overlay of the day widget asks for it.
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/app.h"
#include "framework/desktop_services.h"
#include "core/command.h"
#include "shell/shortcut_state.h"

namespace norlet::shell {

inline constexpr const char* kDefaultEscapeOwner = "notify-center";
inline constexpr std::uint64_t kMonthAppearPollMs = 20;
inline constexpr std::uint64_t kMonthAppearLimitMs = 1500;

// The six actions with their default accelerators, in registration order.
const std::vector<std::pair<std::string, std::string>>& default_shortcuts();

std::expected<Shortcut, std::string> parse_shortcut(std::string_view text);
std::string format_shortcut(const Shortcut& shortcut);
framework::Accelerator to_accelerator(const Shortcut& shortcut);
Shortcut from_accelerator(const framework::Accelerator& accelerator);

void on_global_shortcut(framework::App& app, const framework::Accelerator& accelerator, framework::ShortcutState state);
bool foreground_is_application(framework::App& app);
void toggle_month_from_shortcut(framework::App& app);

// The commands' bodies, for callers on the native side as well.
std::expected<void, std::string> update_shortcut(framework::App& app, const std::string& action, const std::string& key);
Json get_shortcuts(framework::App& app);
std::expected<void, std::string> set_notify_center_escape_active(framework::App& app, bool active,
                                                                 const std::optional<std::string>& owner);
// The outside-click watch flag, which the reminders keep beside their watcher.
bool notify_center_watch_active(framework::App& app);

std::vector<CommandEntry> shortcut_commands();

}  // namespace norlet::shell
