#pragma once
// The today-focus dashboard window and the two commands that send the day
// widget to a list on the dashboard's behalf.
#include <string>
#include <vector>

#include "core/command.h"
#include "framework/app.h"

namespace norlet::widgets {

inline constexpr const char* kTodayFocusLabel = "today-focus";
inline constexpr std::uint64_t kNavigationFirstRepeatMs = 300;
inline constexpr std::uint64_t kNavigationSecondRepeatMs = 900;

// The window as it is built for a theme (empty: no query) and the promoted look.
framework::WindowOptions today_focus_options(const std::string& theme, bool promoted);

// "{message} at line {} column {}" for a JSON reader's failure on `text`.
std::string json_reader_error(const std::string& text, const std::string& what, std::size_t byte);

// The navigation id: nanoseconds since the Unix epoch, "0" before 1970.
std::string navigation_id(std::int64_t unix_ns);

std::vector<CommandEntry> today_focus_commands();

}  // namespace norlet::widgets
