#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace norlet::framework {

// Z85 text of a byte string whose length is a multiple of four.
std::string z85_encode(std::span<const std::uint8_t> bytes);
// Bytes from the system's random source; aborts when it is unavailable.
void system_random(std::span<std::uint8_t> out);
// A fresh per-process invoke key: 16 random bytes as 20 Z85 characters.
std::string make_invoke_key();
// A random token for a window's bridge script (hex).
std::string make_token(std::size_t bytes = 16);
// Length-independent comparison for secrets.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace norlet::framework
