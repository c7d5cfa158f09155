/*
 * Decodes calls posted with raw bytes and encodes their answers. A PostedCallReader collects the
 * length-prefixed envelope, learns from it how many bytes must follow, and then takes exactly that
 * many. For a body split over several requests, PostedParts keeps the reader between them: part()
 * hands it out, the caller feeds it, and read() then moves on to the next index. posted_answer
 * builds the reply in pieces.
 */
#include "framework/posted_call.h"

#include <algorithm>
#include <cstdint>

#include "framework/envelope_reader.h"
#include "framework/json.h"

namespace norlet::framework {
namespace {

// Lowest byte first: 258 becomes 2, 1, 0, 0.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Needs at least four bytes in the view. The cast through unsigned char keeps bytes above 127 from
// being sign-extended into the higher bits.
std::uint32_t get_u32(std::string_view in) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  return v;
}

// A buffer no larger than this is set aside ahead; a larger announced length
// grows it as the bytes come.
constexpr std::size_t kReserveMax = 256u << 20;

// The sum of the envelope's "byteArgs" lengths; nothing when the list is
// missing or not [[key, length], ...].
std::optional<std::size_t> announced_bytes(const std::string& message) {
  auto read = read_envelope(message);
  if (!read || !read->value.is_object()) return std::nullopt;
  auto list = read->value.find("byteArgs");
  if (list == read->value.end() || !list->is_array()) return std::nullopt;
  std::size_t total = 0;
  // [["a", 3], ["b", 5]] gives 8 and an empty list gives 0. A negative or fractional length
  // refuses the whole list, as does a sum that would not fit in size_t.
  for (const auto& item : *list) {
    if (!item.is_array() || item.size() != 2 || !item[1].is_number_unsigned()) return std::nullopt;
    auto length = item[1].get<std::uint64_t>();
    if (length > SIZE_MAX - total) return std::nullopt;
    total += static_cast<std::size_t>(length);
  }
  return total;
}

}  // namespace

// Failure is final: the buffers are released, and feed and finish refuse from here on.
bool PostedCallReader::fail() {
  failed_ = true;
  head_ = {};
  call_ = {};
  return false;
}

bool PostedCallReader::feed(std::string_view chunk) {
  if (failed_) return false;
  // Until rest_ is set, everything goes to head_, because a chunk may end inside the length or the
  // envelope. With a 10-byte envelope, nothing is parsed before 14 bytes are in.
  if (!rest_) {
    head_.append(chunk);
    if (head_.size() < 4) return true;
    std::size_t length = get_u32(head_);
    if (head_.size() - 4 < length) return true;
    call_.message = head_.substr(4, length);
    auto rest = announced_bytes(call_.message);
    if (!rest) return fail();
    rest_ = *rest;
    // What followed the envelope in the same chunk is already attached data. The view points into
    // head_, so head_ may be cleared only after the append below.
    chunk = std::string_view(head_).substr(4 + length);
    if (chunk.size() > *rest_) return fail();
    call_.attached.reserve(std::min(*rest_, kReserveMax));
    call_.attached.append(chunk);
    head_ = {};
    return true;
  }
  // The subtraction cannot wrap, since attached never grows past *rest_.
  if (chunk.size() > *rest_ - call_.attached.size()) return fail();
  call_.attached.append(chunk);
  return true;
}

// Moves the call out of the reader, so take it once, after the last chunk.
std::optional<PostedCall> PostedCallReader::finish() {
  if (failed_ || !rest_ || call_.attached.size() != *rest_) return std::nullopt;
  return std::move(call_);
}

std::optional<PostedCall> read_posted_call(std::string_view body) {
  PostedCallReader reader;
  if (!reader.feed(body)) return std::nullopt;
  return reader.finish();
}

std::optional<PostedPart> read_posted_part(std::string_view header) {
  auto number = [](std::string_view text) -> std::optional<std::size_t> {
    // Nine digits at most keep the value below 10^9, so the multiplication cannot overflow.
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::size_t v = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + static_cast<std::size_t>(c - '0');
    }
    return v;
  };
  // "c7 0 3" gives call "c7", index 0, count 3. A third space ends up in the count's text and is
  // refused there as a non-digit.
  auto first = header.find(' ');
  auto second = first == std::string_view::npos ? first : header.find(' ', first + 1);
  if (second == std::string_view::npos || first == 0) return std::nullopt;
  auto index = number(header.substr(first + 1, second - first - 1));
  auto count = number(header.substr(second + 1));
  if (!index || !count || *index >= *count) return std::nullopt;
  return PostedPart{std::string(header.substr(0, first)), *index, *count};
}

std::shared_ptr<PostedCallReader> PostedParts::part(const PostedPart& part, const void* view) {
  auto it = std::find_if(calls_.begin(), calls_.end(), [&](const Pending& p) { return p.call == part.call; });
  if (part.index == 0) {
    // A repeated part 0 starts the call over with a fresh reader.
    if (it != calls_.end()) calls_.erase(it);
    if (calls_.size() >= kMaxPending) calls_.erase(calls_.begin());
    calls_.push_back({part.call, view, 0, part.count, std::make_shared<PostedCallReader>()});
    return calls_.back().reader;
  }
  if (it == calls_.end()) return nullptr;
  // next changes only in read(), so a part is accepted only after the one before it was reported
  // as read.
  if (it->view != view || it->next != part.index || it->count != part.count) {
    calls_.erase(it);
    return nullptr;
  }
  return it->reader;
}

bool PostedParts::read(const PostedPart& part) {
  auto it = std::find_if(calls_.begin(), calls_.end(), [&](const Pending& p) { return p.call == part.call; });
  if (it == calls_.end()) return false;
  // With a count of 3, index 0 sets next to 1 and returns true; index 2 sets it to 3, drops the
  // entry and returns false. An unknown call gives false too.
  it->next = part.index + 1;
  if (it->next < it->count) return true;
  calls_.erase(it);
  return false;
}

void PostedParts::forget(const std::string& call) {
  std::erase_if(calls_, [&](const Pending& p) { return p.call == call; });
}

std::vector<std::string> posted_answer(Answer answer) {
  std::string envelope = answer_envelope(answer.ok, answer.json);
  Json parts = Json::array();
  // The sizes are taken here, before the loop at the end moves the bytes away; both loops keep the
  // same order, so the list matches the pieces. A 20-byte envelope with the empty list "[]" makes
  // a 30-byte head.
  for (const auto& b : answer.bytes) parts.push_back(Json::array({b.pointer, b.bytes.size()}));
  std::string list = parts.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string head;
  put_u32(head, static_cast<std::uint32_t>(envelope.size()));
  put_u32(head, static_cast<std::uint32_t>(list.size()));
  head += envelope;
  head += list;
  std::vector<std::string> out;
  out.push_back(std::move(head));
  for (auto& b : answer.bytes) out.push_back(std::move(b.bytes));
  return out;
}

}  // namespace norlet::framework
