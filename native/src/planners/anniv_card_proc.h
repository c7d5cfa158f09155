#pragma once
// The anniversary card's window procedure: the card cannot be minimized or
// hidden, and every 100 ms it floats above other windows while nothing
// covers it and sinks to the bottom once a tenth of it is covered.
#include <cstdint>

#include "framework/app.h"
#include "platform/desktop.h"

namespace norlet::planners {

inline constexpr std::uintptr_t kAnnivCardTimerId = 49618;
inline constexpr std::uint32_t kAnnivCardTimerMs = 100;
inline constexpr const char* kAnnivOldProcProp = "_anniv_oldwp_v1";
inline constexpr double kAnnivCoverThreshold = 0.1;

// Subclasses the card once and starts its timer; false when it already was.
bool install_anniv_card_proc(framework::App& app, platform::Hwnd hwnd);
platform::LResult anniv_card_proc(framework::App& app, platform::Hwnd hwnd, platform::Msg msg, platform::WParam wp,
                                  platform::LParam lp);

}  // namespace norlet::planners
