#pragma once
#include <filesystem>
#include <string_view>

namespace norlet {

inline constexpr const char* kDebugLogName = "quon-wind-debug.log";

// Appends "[+<ms>ms] <message>\n" to the debug log; never fails.
void debug_log(std::string_view message);

// Where the log lives: the user's private temp folder.
std::filesystem::path debug_log_path();

}  // namespace norlet
