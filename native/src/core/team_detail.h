#pragma once
// The team task detail window beside the day widget, 0 without one. The team
// subsystem writes it; the desktop widgets read it to keep the month widget
// below the detail where the two overlap.
#include <atomic>

#include "platform/desktop.h"

namespace norlet {

std::atomic<platform::Hwnd>& team_task_detail_hwnd();

}  // namespace norlet
