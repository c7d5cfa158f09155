#pragma once
#include <expected>
#include <string>

#include "framework/app.h"

namespace norlet {

inline constexpr const char* kAutostartMarker = ".autostart_initialized";
inline constexpr std::uint64_t kSafetyNetDelayMs = 5000;

// The one-time step when the event loop is first ready: input hooks,
// autostart on the first run, the default shortcuts, the tray, the day
// widget and the safety net.
std::expected<void, std::string> setup(framework::App& app);
// The safety net's thread body, and the check it makes after its wait.
void startup_safety_net(framework::App& app);
void safety_net_check(framework::App& app);

}  // namespace norlet
