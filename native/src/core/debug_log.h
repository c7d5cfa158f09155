#pragma once
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/clock.h"

namespace norlet {

inline constexpr const char* kDebugLogName = "quon-wind-debug.log";

// Appends "[+<ms>ms] <message>\n" to the debug log; never fails.
void debug_log(std::string_view message);

// Where the log lives: the user's private temp folder.
std::filesystem::path debug_log_path();

// The clock the stamps are taken from (the real one unless a test sets
// another); the count starts again at the next entry.
void set_debug_log_clock(std::shared_ptr<platform::Clock> clock);

}  // namespace norlet
