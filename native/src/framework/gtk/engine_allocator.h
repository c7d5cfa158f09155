#pragma once
// The web engine's allocator hands freed pages back to the system from a
// thread of its own that wakes every 100 ms for as long as anything was
// allocated since. In the program's process the pages that the day widget's
// clock changes each second keep it from ever resting (a tenth of what the
// idle widgets cost); once a second does the same work. The web processes
// keep the engine's own period: there a slower one also keeps a note zip's
// freed buffers while it imports, and the import's peak grows by 20-35 MiB.
namespace norlet::framework {

inline constexpr double kProgramScavengePeriodMs = 1000;

// Sets it; false when this engine has no such setting or `ms` is not a
// period (at least 1 ms, at most a minute).
bool set_engine_scavenge_period(double ms);

}  // namespace norlet::framework
