#pragma once
// Calls that carry bytes: the page side posts them to the bridge address of
// the program's scheme instead of sending text, so that a file travels as
// bytes both ways and never as one number per byte.
#include <optional>
#include <string>
#include <vector>

#include "framework/call.h"

namespace norlet::framework {

// The address of the program's own scheme that takes these calls.
inline constexpr const char* kPostedCallPath = "/__norlet_call";

// A posted body: the envelope's length (32 bits, little-endian), the envelope's
// JSON text, then the bytes its "byteArgs" list describes.
struct PostedCall {
  std::string message;
  std::string attached;
};
std::optional<PostedCall> read_posted_call(std::string body);

// The answer as the page side reads it back: the lengths (32 bits each,
// little-endian) of the answer's envelope text ({"ok":..., "result"|"error":
// ...}) and of its list of byte parts ([[pointer, length], ...]), those two
// texts, then each part's bytes. In pieces, so the bytes are never copied.
std::vector<std::string> posted_answer(Answer answer);

}  // namespace norlet::framework
