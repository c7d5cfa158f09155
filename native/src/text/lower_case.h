#pragma once
// Full Unicode lower-casing (root locale, so the result does not depend on
// the user's language). For ASCII-only rules see ascii_utf8.h.
#include <string>
#include <string_view>

namespace norlet::text {

// The text must be UTF-8; ill-formed bytes come back as U+FFFD.
std::string unicode_lower(std::string_view text);

}  // namespace norlet::text
