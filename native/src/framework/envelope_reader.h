#pragma once
// Reads a page call's envelope text. Large arrays of byte values (a file sent
// as one number per byte) are read straight into bytes instead of a JSON tree
// of numbers, which would take some 16 times the file in memory.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "framework/json.h"

namespace norlet::framework {

struct Envelope {
  Json value;                                   // everything but the byte arrays taken out
  std::map<std::string, std::string> byte_args;  // args.<key> arrays of byte values
  std::optional<std::string> bytes;              // the top-level "bytes" payload
};

// Arrays shorter than this stay in the tree, so small ones read as before.
inline constexpr std::size_t kByteArrayMin = 4096;

// Nothing when the text is not one JSON value.
std::optional<Envelope> read_envelope(std::string_view text, std::size_t byte_array_min = kByteArrayMin);

}  // namespace norlet::framework
