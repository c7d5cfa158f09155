// The recognition character table built from the embedded character list.
#pragma once
#include "text/ascii_utf8.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/errors.h"

namespace norlet::recognition {

// Index 0 is the CTC blank (a space that is never emitted), then every
// character of the list in order (line breaks skipped), then one space.
using CharTable = std::vector<char32_t>;

std::expected<CharTable, OcrError> parse_charset(std::string_view utf8_list);

// Appends the UTF-8 form of `c`.
using text::append_utf8;

}  // namespace norlet::recognition
