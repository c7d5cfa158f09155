#pragma once
#include "text/ascii_utf8.h"
// UTF-8 helpers the share server needs: strict checks, lossy repair, Unicode
// white space and full lower-casing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace norlet {

bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// Scalar values of valid UTF-8 (call lossy_utf8 first for outside text).
std::vector<char32_t> utf8_scalars(std::string_view text);
std::string utf8_from_scalars(const std::vector<char32_t>& scalars);
bool is_unicode_space(char32_t c);
std::string trim_unicode(std::string_view text);
// Full Unicode lower-casing.
std::string unicode_lower(std::string_view text);
using text::ascii_lower;
std::string hex_lower(const std::uint8_t* data, std::size_t size);

}  // namespace norlet
