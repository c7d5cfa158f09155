#pragma once
// The text forms the share server needs, on the shared text library: strict
// checks, lossy repair (per byte), Unicode white space and full lower-casing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/ascii_utf8.h"
#include "text/lower_case.h"
#include "text/utf8.h"
#include "text/white_space.h"

namespace norlet::local_share {

using text::is_unicode_space;
using text::is_valid_utf8;
using text::unicode_lower;
using text::ascii_lower;
// Each byte of an ill-formed sequence becomes U+FFFD.
inline std::string lossy_utf8(std::string_view bytes) { return text::repair_utf8(bytes, text::Utf8Policy::ReplacePerByte); }
// Scalar values of the text, ill-formed bytes read as U+FFFD.
std::vector<char32_t> utf8_scalars(std::string_view text);
std::string utf8_from_scalars(const std::vector<char32_t>& scalars);
inline std::string trim_unicode(std::string_view text) { return std::string(text::trim(text)); }
std::string hex_lower(const std::uint8_t* data, std::size_t size);

}  // namespace norlet::local_share
