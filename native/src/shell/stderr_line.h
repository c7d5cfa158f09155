#pragma once
#include <string>
#include <string_view>

#include "platform/win_constants.h"

namespace norlet::shell {

// Writes one diagnostic line to stderr in a single write, so lines of
// different threads never mix.
void stderr_line(std::string_view text);

// An HRESULT as the window code logs it: "0x" and lower-case hex without leading zeros.
std::string hr_hex(platform::HResult hr);

}  // namespace norlet::shell
