#pragma once

// Byte ranges of an asset answer. The media player reads a sound or a voice
// note in pieces and takes a whole file sent for "bytes=44-" as if it began
// at byte 44, so the answers it asks for in ranges must be cut to match.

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
