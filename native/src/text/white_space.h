#pragma once
// Unicode white space (the White_Space property) on UTF-8 text.
#include <string_view>

namespace norlet::text {

bool is_unicode_space(char32_t c);

// The text without leading and trailing white space. Ill-formed bytes are
// not white space, so they stay.
std::string_view trim(std::string_view text);

// True when the text holds nothing but white space (or nothing).
bool is_blank(std::string_view text);

// ASCII white space only (space, tab, CR, LF, VT, FF), for protocol text.
std::string_view trim_ascii(std::string_view text);

}  // namespace norlet::text
