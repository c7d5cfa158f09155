#include "framework/posted_call.h"

#include <algorithm>
#include <cstdint>

#include "framework/envelope_reader.h"
#include "framework/json.h"

namespace norlet::framework {
namespace {

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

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
  for (const auto& item : *list) {
    if (!item.is_array() || item.size() != 2 || !item[1].is_number_unsigned()) return std::nullopt;
    auto length = item[1].get<std::uint64_t>();
    if (length > SIZE_MAX - total) return std::nullopt;
    total += static_cast<std::size_t>(length);
  }
  return total;
}

}  // namespace

bool PostedCallReader::fail() {
  failed_ = true;
  head_ = {};
  call_ = {};
  return false;
}

bool PostedCallReader::feed(std::string_view chunk) {
  if (failed_) return false;
  if (!rest_) {
    head_.append(chunk);
    if (head_.size() < 4) return true;
    std::size_t length = get_u32(head_);
    if (head_.size() - 4 < length) return true;
    call_.message = head_.substr(4, length);
    auto rest = announced_bytes(call_.message);
    if (!rest) return fail();
    rest_ = *rest;
    chunk = std::string_view(head_).substr(4 + length);
    if (chunk.size() > *rest_) return fail();
    call_.attached.reserve(std::min(*rest_, kReserveMax));
    call_.attached.append(chunk);
    head_ = {};
    return true;
  }
  if (chunk.size() > *rest_ - call_.attached.size()) return fail();
  call_.attached.append(chunk);
  return true;
}

std::optional<PostedCall> PostedCallReader::finish() {
  if (failed_ || !rest_ || call_.attached.size() != *rest_) return std::nullopt;
  return std::move(call_);
}

std::optional<PostedCall> read_posted_call(std::string_view body) {
  PostedCallReader reader;
  if (!reader.feed(body)) return std::nullopt;
  return reader.finish();
}

std::vector<std::string> posted_answer(Answer answer) {
  std::string envelope = answer_envelope(answer.ok, answer.json);
  Json parts = Json::array();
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
