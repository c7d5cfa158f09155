#include "window_kit/page_data.h"

namespace norlet::window_kit {

std::string script_json(const Json& value) {
  std::string text = value.dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Only string contents can hold "<"; the escape reads back the same.
    if (c == '<') out += "\\u003c";
    else out += c;
  }
  return out;
}

std::string data_script(std::string_view global, const Json& value) {
  return "window." + std::string(global) + " = " + script_json(value) + ";";
}

Json parse_or_null(const std::string& text) {
  Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return nullptr;
  return parsed;
}

}  // namespace norlet::window_kit
