#pragma once
// Calls that carry bytes: the page side posts them to the bridge address of
// the program's scheme instead of sending text, so that a file travels as
// bytes both ways and never as one number per byte.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/call.h"

namespace norlet::framework {

// The address of the program's own scheme that takes these calls.
inline constexpr const char* kPostedCallPath = "/__norlet_call";

// The request header that carries the invoke key: a post without it is
// dropped before its body is read (the web view cannot read every kind of
// body a page's script may post here).
inline constexpr const char* kPostedKeyHeader = "X-Norlet-Key";

// A posted body: the envelope's length (32 bits, little-endian), the envelope's
// JSON text, then the bytes its "byteArgs" list describes.
struct PostedCall {
  std::string message;
  std::string attached;
};

// Reads a body as it arrives. Once the envelope is in, its "byteArgs" give the
// length of the rest, so the bytes go into one buffer of that size, never
// grown by doubling; a body that runs past it or ends short of it is refused.
class PostedCallReader {
 public:
  // False once the body cannot be a call (the reader then takes nothing more).
  bool feed(std::string_view chunk);
  // The call, when the body ended exactly where its envelope said.
  std::optional<PostedCall> finish();

 private:
  bool fail();
  std::string head_;  // the length and the envelope, until both are in
  std::optional<std::size_t> rest_;  // the bytes after the envelope, once known
  PostedCall call_;
  bool failed_ = false;
};

// The whole body at once.
std::optional<PostedCall> read_posted_call(std::string_view body);

// The answer as the page side reads it back: the lengths (32 bits each,
// little-endian) of the answer's envelope text ({"ok":..., "result"|"error":
// ...}) and of its list of byte parts ([[pointer, length], ...]), those two
// texts, then each part's bytes. In pieces, so the bytes are never copied.
std::vector<std::string> posted_answer(Answer answer);

}  // namespace norlet::framework
