#pragma once
// Where the time goes between exec and the first page load. Each stage is
// noted once, with the milliseconds since the kernel started the process, and
// goes to the sink as one line; stages noted before a sink is set wait for it.
// The timeline closes with its first "load finished".
#include <functional>
#include <string>
#include <string_view>

namespace norlet::framework {

inline constexpr std::string_view kFirstLoadStage = "load finished";

void note_startup_stage(std::string_view stage);
void set_startup_sink(std::function<void(std::string_view line)> sink);

// Milliseconds since exec, to the 10 ms the kernel records the start in.
long long ms_since_exec();

// "[startup] 212 ms after exec: first view"
std::string startup_line(long long ms, std::string_view stage);

}  // namespace norlet::framework
