#pragma once
// Data handed to a page inside a script. Written by the JSON writer, never
// spliced from text, with every non-ASCII character and "<" escaped, so page
// text cannot end the literal, the script, or a line.
#include <string>
#include <string_view>

#include "framework/json.h"

namespace norlet::window_kit {

std::string script_json(const Json& value);
// "window.<global> = <json>;"
std::string data_script(std::string_view global, const Json& value);
// The text parsed as JSON, or null when it is not JSON.
Json parse_or_null(const std::string& text);

}  // namespace norlet::window_kit
