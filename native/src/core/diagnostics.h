#pragma once
#include <string>
#include <string_view>

#include "platform/win_constants.h"

namespace norlet {

// Writes one diagnostic line to stderr in a single write, so lines of
// different threads never mix.
void stderr_line(std::string_view text);

// The usual form of such a line: "[tag] message".
void diagnostic(std::string_view tag, std::string_view message);

// An HRESULT as the window code logs it: "0x" and lower-case hex without leading zeros.
std::string hr_hex(platform::HResult hr);

}  // namespace norlet
