#pragma once
// The web engine's allocator hands freed pages back to the system from a
// thread of its own that wakes every 100 ms for as long as anything was
// allocated since. A page that changes once a second (the day widget's clock)
// never lets it rest, and those wake-ups were a third of what the idle
// desktop widgets cost, in the program's process and in the web process
// alike. Handing pages back every ten seconds costs a tenth of that; memory
// pressure still has them back at once.
#include <optional>

namespace norlet::framework {

inline constexpr double kEngineScavengePeriodMs = 10000;

// The allocator's period in this process, when this engine has one.
std::optional<double> engine_scavenge_period();

// Sets it; false when this engine has no such setting or `ms` is not a
// period (at least 1 ms, at most a minute).
bool set_engine_scavenge_period(double ms);

}  // namespace norlet::framework
