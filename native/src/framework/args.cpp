/*
 * Words the argument errors and takes byte arguments out of a call, as the non-template part of
 * the argument readers.
 */
#include "framework/args.h"

#include "base/try.h"

namespace norlet::framework {

// Scalars show their value, as in "integer `5`" or "boolean `true`"; arrays and objects show only
// their kind, which keeps messages short.
std::string describe_json_value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    // Invalid UTF-8 is replaced, since dump() would otherwise throw while an error is being
    // reported.
    case Json::value_t::string: return "string " + v.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string arg_error(const Call& call, std::string_view key, const std::string& reason) {
  return "invalid args `" + std::string(key) + "` for command `" + call.name + "`: " + reason;
}

std::expected<std::string, std::string> take_bytes_arg(Call& call, std::string_view key) {
  // The entry is erased once moved out, so a second read of the key no longer finds these bytes.
  if (auto b = call.byte_args.find(std::string(key)); b != call.byte_args.end()) {
    std::string out = std::move(b->second);
    call.byte_args.erase(b);
    return out;
  }
  auto bytes = arg<std::vector<std::uint8_t>>(call, key);
  NORLET_TRY(bytes);
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace norlet::framework
