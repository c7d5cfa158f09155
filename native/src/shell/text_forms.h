#pragma once
// Small text helpers the shell commands share.
#include <cstdint>
#include <string>
#include <string_view>

namespace norlet::shell {

// The bytes as UTF-8, with every ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// True when the text holds nothing but Unicode white space (or nothing).
bool is_blank(std::string_view text);

// Milliseconds since 1970 by the system clock; 0 before that instant.
std::uint64_t unix_millis();

}  // namespace norlet::shell
