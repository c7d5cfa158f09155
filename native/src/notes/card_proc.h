#pragma once
// The desk cards' window procedure: a card cannot be minimized or hidden,
// keeps no caption, and every 100 ms rises above everything while the
// desktop itself has the focus and sinks to the bottom otherwise.
#include <cstdint>

#include "framework/app.h"
#include "platform/desktop.h"

namespace norlet::notes {

inline constexpr std::uintptr_t kCardTimerId = 49619;
inline constexpr std::uint32_t kCardTimerPeriodMs = 100;
inline constexpr const char* kPreviousProcProp = "_noteic_owp";

// Subclasses the window once; a window without a native handle is left alone.
void install_card_no_minimize_hook(framework::App& app, framework::Window& window);
void install_card_no_minimize_hook(platform::Desktop& desktop, platform::Hwnd hwnd);
platform::LResult card_no_minimize_proc(platform::Desktop& desktop, platform::Hwnd hwnd, platform::Msg msg,
                                        platform::WParam wp, platform::LParam lp);
// One step of the timer's layering rule.
void apply_card_layering(platform::Desktop& desktop, platform::Hwnd card);

}  // namespace norlet::notes
