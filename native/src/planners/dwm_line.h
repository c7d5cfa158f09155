#pragma once
// The "[tag] <call> hr=0x<code>" line written after a compositor call,
// whatever its result (lower-case hexadecimal, no leading zeros).
#include <string>

#include "platform/desktop.h"

namespace norlet::planners {

void write_dwm_line(const std::string& tag, const char* call, platform::HResult hr);

}  // namespace norlet::planners
