#include "framework/posted_call.h"

#include <cstdint>

#include "framework/json.h"

namespace norlet::framework {
namespace {

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t get_u32(const std::string& in) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  return v;
}

}  // namespace

std::optional<PostedCall> read_posted_call(std::string body) {
  if (body.size() < 4) return std::nullopt;
  std::size_t length = get_u32(body);
  if (length > body.size() - 4) return std::nullopt;
  PostedCall call;
  call.message = body.substr(4, length);
  body.erase(0, 4 + length);
  call.attached = std::move(body);
  return call;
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
