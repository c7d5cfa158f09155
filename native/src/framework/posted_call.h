#pragma once
// Calls that carry bytes: the page side posts them to the bridge address of
// the program's scheme instead of sending text, so that a file travels as
// bytes both ways and never as one number per byte.
#include <memory>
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

// A body longer than one part (a few MiB) is posted as several requests, one
// after another, so that neither the page nor the web view holds it whole:
// each carries this header, "<call id> <index> <count>", and its bytes are
// the next stretch of the one body.
inline constexpr const char* kPostedPartHeader = "X-Norlet-Part";
struct PostedPart {
  std::string call;
  std::size_t index = 0;
  std::size_t count = 0;
};
std::optional<PostedPart> read_posted_part(std::string_view header);

// The readers of calls whose parts are still coming, by call id, each bound
// to the view that started it. A few at most: the oldest goes when one more
// starts.
class PostedParts {
 public:
  static constexpr std::size_t kMaxPending = 4;
  // The reader for this part: a fresh one for part 0, the call's own for the
  // part that comes next; nothing for a part out of order, of an unknown call
  // or from another view (the call is then forgotten).
  std::shared_ptr<PostedCallReader> part(const PostedPart& part, const void* view);
  // After its part `index` was read in full: true when more parts are due.
  bool read(const PostedPart& part);
  void forget(const std::string& call);
  std::size_t pending() const { return calls_.size(); }

 private:
  struct Pending {
    std::string call;
    const void* view;
    std::size_t next;
    std::size_t count;
    std::shared_ptr<PostedCallReader> reader;
  };
  std::vector<Pending> calls_;  // oldest first
};

// The answer as the page side reads it back: the lengths (32 bits each,
// little-endian) of the answer's envelope text ({"ok":..., "result"|"error":
// ...}) and of its list of byte parts ([[pointer, length], ...]), those two
// texts, then each part's bytes. In pieces, so the bytes are never copied.
std::vector<std::string> posted_answer(Answer answer);

}  // namespace norlet::framework
