#pragma once

// Byte ranges of an asset answer. A reader that asks for part of a file (a
// sound read in pieces, a fetch with a Range header) must get that part with
// its place in the whole, not the whole file as if it began where it asked.

#include <optional>
#include <string_view>

#include "framework/context.h"

namespace norlet::framework {

// `whole` is a complete 200 answer; `range` is the request's Range header.
// Answers 206 with Content-Range for one satisfiable range, 416 for a range
// past the end, and `whole` itself for anything else (no header, several
// ranges, a form we do not read). Every 200 and 206 says Accept-Ranges.
AssetReply with_byte_range(AssetReply whole, std::optional<std::string_view> range);

}  // namespace norlet::framework
