/*
 * Turns a call's named arguments into C++ values or an error text. arg() and optional_arg() look
 * first among the arguments that came as raw bytes, then in the JSON object, and pass what they
 * find to detail::from_bytes or detail::convert. Those two report only the reason, and the readers
 * wrap it with the key and the command name. take_bytes_arg() alone changes the call; the other
 * readers leave it intact and can be repeated.
 */
#pragma once
// Reading command arguments by key, with the error texts pages rely on.
#include <cstdint>
#include <limits>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/try.h"
#include "framework/call.h"

namespace norlet::framework {

std::string describe_json_value(const Json& value);
std::string arg_error(const Call& call, std::string_view key, const std::string& reason);

namespace detail {
// Declared without a body, so converting to a type that has no entry here fails to compile. A new
// argument type needs its own line.
template <class T> struct ExpectName;
template <> struct ExpectName<std::string> { static constexpr const char* text = "a string"; };
template <> struct ExpectName<bool> { static constexpr const char* text = "a boolean"; };
template <> struct ExpectName<double> { static constexpr const char* text = "f64"; };
template <> struct ExpectName<float> { static constexpr const char* text = "f32"; };
template <> struct ExpectName<std::int64_t> { static constexpr const char* text = "i64"; };
template <> struct ExpectName<std::int32_t> { static constexpr const char* text = "i32"; };
template <> struct ExpectName<std::uint64_t> { static constexpr const char* text = "u64"; };
template <> struct ExpectName<std::uint32_t> { static constexpr const char* text = "u32"; };
template <> struct ExpectName<std::uint16_t> { static constexpr const char* text = "u16"; };
template <> struct ExpectName<std::uint8_t> { static constexpr const char* text = "u8"; };
template <> struct ExpectName<std::vector<std::string>> { static constexpr const char* text = "a sequence"; };
template <> struct ExpectName<std::vector<std::uint8_t>> { static constexpr const char* text = "a sequence"; };
template <> struct ExpectName<Json> { static constexpr const char* text = "any value"; };

// Converts one JSON value to T; on mismatch returns the reader's message.
template <class T>
std::expected<T, std::string> convert(const Json& v) {
  // The JSON kind is wrong for T: 5 read as a string gives "invalid type: integer `5`, expected a
  // string".
  auto mismatch = [&] {
    return std::unexpected("invalid type: " + describe_json_value(v) + ", expected " + ExpectName<T>::text);
  };
  if constexpr (std::is_same_v<T, Json>) {
    return v;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return mismatch();
    return v.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return mismatch();
    return v.get<bool>();
  } else if constexpr (std::is_floating_point_v<T>) {
    // Integers are accepted too, so 3 reads as 3.0. The reverse does not hold: the integer branch
    // refuses 3.0.
    if (!v.is_number()) return mismatch();
    return v.get<T>();
  } else if constexpr (std::is_integral_v<T>) {
    if (!v.is_number_integer()) return mismatch();
    if constexpr (std::is_signed_v<T>) {
      // Checked before the signed read, where a value above INT64_MAX would wrap to a negative
      // number and could pass the range test.
      if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::unexpected("invalid value: integer `" + v.dump() + "`, expected " + ExpectName<T>::text);
      auto n = v.get<std::int64_t>();
      // Narrower types are tested at full width before the cast: 3000000000 as i32 is an "invalid
      // value" error, not a wrapped number.
      if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max())
        return std::unexpected("invalid value: integer `" + v.dump() + "`, expected " + ExpectName<T>::text);
      return static_cast<T>(n);
    } else {
      // The JSON parser stores non-negative integers as unsigned, so a parsed -1 stops here
      // instead of wrapping to a huge value.
      if (!v.is_number_unsigned())
        return std::unexpected("invalid value: integer `" + v.dump() + "`, expected " + ExpectName<T>::text);
      auto n = v.get<std::uint64_t>();
      // For u8, 255 passes and 300 is refused.
      if (n > std::numeric_limits<T>::max())
        return std::unexpected("invalid value: integer `" + v.dump() + "`, expected " + ExpectName<T>::text);
      return static_cast<T>(n);
    }
  } else {
    // vectors
    if (!v.is_array()) return mismatch();
    T out;
    for (const auto& item : v) {
      // The first bad element ends the conversion, and the error describes that element, not the
      // array: ["a", 1] as strings reports integer `1`. An empty array gives an empty vector.
      auto one = convert<typename T::value_type>(item);
      NORLET_TRY(one);
      out.push_back(std::move(*one));
    }
    return out;
  }
}
// An argument the bridge read as bytes, as the type asked for; types other
// than a byte sequence see the array it came as.
template <class T>
std::expected<T, std::string> from_bytes(const std::string& bytes) {
  // A byte vector is copied directly, without building a JSON number for each byte.
  if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    return T(bytes.begin(), bytes.end());
  } else {
    Json array = Json::array();
    // The cast keeps byte 0xFF as 255 where char is signed, and stores it as an unsigned number,
    // which the unsigned branch of convert requires.
    for (char c : bytes) array.push_back(static_cast<unsigned char>(c));
    // Asking for a string therefore fails with "invalid type: sequence, expected a string", just
    // as for a JSON array.
    return convert<T>(array);
  }
}
}  // namespace detail

// A required argument. Missing key, a bytes payload and type mismatches give
// "invalid args `<key>` for command `<name>`: <reason>".
template <class T>
std::expected<T, std::string> arg(const Call& call, std::string_view key) {
  // A call whose whole payload is bytes has no keys to look up, so it gets its own message instead
  // of "missing required key".
  if (call.bytes) {
    return std::unexpected(arg_error(call, key,
        "command " + call.name + " expected a value for key " + std::string(key) +
        " but the IPC call used a bytes payload"));
  }
  if (auto b = call.byte_args.find(std::string(key)); b != call.byte_args.end()) {
    auto value = detail::from_bytes<T>(b->second);
    if (!value) return std::unexpected(arg_error(call, key, value.error()));
    return value;
  }
  // Arguments that are not an object count as having no keys. A null value does count as present:
  // it fails for a string but is a valid Json result.
  auto it = call.args.is_object() ? call.args.find(std::string(key)) : call.args.end();
  if (it == call.args.end()) {
    return std::unexpected(arg_error(call, key,
        "command " + call.name + " missing required key " + std::string(key)));
  }
  auto value = detail::convert<T>(*it);
  if (!value) return std::unexpected(arg_error(call, key, value.error()));
  return value;
}

// An optional argument: a missing key or null reads as nothing.
template <class T>
std::expected<std::optional<T>, std::string> optional_arg(const Call& call, std::string_view key) {
  // Being optional does not excuse a bytes payload; it is an error here too.
  if (call.bytes) {
    return std::unexpected(arg_error(call, key,
        "command " + call.name + " expected a value for key " + std::string(key) +
        " but the IPC call used a bytes payload"));
  }
  if (auto b = call.byte_args.find(std::string(key)); b != call.byte_args.end()) {
    auto value = detail::from_bytes<T>(b->second);
    if (!value) return std::unexpected(arg_error(call, key, value.error()));
    // A byte argument of length zero is still present, so a byte vector comes back empty rather
    // than as nothing.
    return std::optional<T>(std::move(*value));
  }
  auto it = call.args.is_object() ? call.args.find(std::string(key)) : call.args.end();
  // Null is caught before conversion, so even optional_arg<Json> gives nothing for it, where
  // arg<Json> returns the null. A present value of the wrong type remains an error.
  if (it == call.args.end() || it->is_null()) return std::optional<T>{};
  auto value = detail::convert<T>(*it);
  if (!value) return std::unexpected(arg_error(call, key, value.error()));
  return std::optional<T>(std::move(*value));
}

// A byte sequence argument handed over without a copy: the bytes the bridge
// read are moved out of the call. Errors as arg<std::vector<std::uint8_t>>.
std::expected<std::string, std::string> take_bytes_arg(Call& call, std::string_view key);

}  // namespace norlet::framework
