/*
 * Turns command results into the JSON text a page reads and lets a call be answered once. Every
 * way of answering ends in Responder::send, which claims the shared slot before handing the Answer
 * on. For a page that reads text only, answer_text walks the result again and puts the byte arrays
 * back at their pointers, while answer_envelope wraps a body as success or failure.
 */
#include "framework/call.h"

#include <map>
#include <utility>

namespace norlet::framework {
namespace {

void write_bytes(const std::string& bytes, std::string& out) {
  out.reserve(out.size() + bytes.size() * 4 + 2);
  out += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    // Without the cast, bytes from 128 up would come out negative where char is signed.
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  out += ']';
}

// The tree written out as dump() would, with the byte parts at their pointers.
void write_value(const Json& v, const std::string& at, const std::map<std::string, const std::string*>& parts,
                 std::string& out) {
  // Looked up before the type is tested, so the null left at a byte pointer is replaced by the
  // array.
  if (auto p = parts.find(at); p != parts.end()) return write_bytes(*p->second, out);
  auto escaped = [](const std::string& key) {
    std::string e;
    // JSON pointer escaping, one character at a time: the key "a/b~c" becomes "a~1b~0c", the form
    // the pointers in parts use.
    for (char c : key) e += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return e;
  };
  if (v.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : v.items()) {
      if (!std::exchange(first, false)) out += ',';
      out += Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
      out += ':';
      write_value(item, at + "/" + escaped(key), parts, out);
    }
    out += '}';
  } else if (v.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ',';
      write_value(v[i], at + "/" + std::to_string(i), parts, out);
    }
    out += ']';
  } else {
    out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace

std::string answer_text(const Answer& answer) {
  if (answer.bytes.empty()) return answer.json;
  std::map<std::string, const std::string*> parts;
  for (const auto& b : answer.bytes) parts[b.pointer] = &b.bytes;
  std::string out;
  write_value(Json::parse(answer.json.empty() ? "null" : answer.json), "", parts, out);
  return out;
}

std::string answer_envelope(bool ok, const std::string& body) {
  const std::string& value = body.empty() ? std::string("null") : body;
  return ok ? "{\"ok\":true,\"result\":" + value + "}" : "{\"ok\":false,\"error\":" + value + "}";
}

Responder::Responder(std::function<void(Answer)> deliver) : slot_(std::make_shared<Slot>()) {
  slot_->deliver = std::move(deliver);
}

void Responder::send(Answer answer) {
  // The exchange is atomic, so of two threads answering together only one delivers. A default-made
  // Responder has no slot and drops the answer.
  if (!slot_ || slot_->done.exchange(true)) return;
  if (slot_->deliver) slot_->deliver(std::move(answer));
}

void Responder::resolve_json(std::string json_text) { send({true, std::move(json_text)}); }
void Responder::resolve_with_bytes(std::string json_text, std::vector<AnswerBytes> bytes) {
  send({true, std::move(json_text), std::move(bytes)});
}
void Responder::reject_json(std::string json_text) { send({false, std::move(json_text)}); }

void Responder::reject_message(const std::string& message) {
  reject_json(Json(message).dump(-1, ' ', false, Json::error_handler_t::replace));
}

void Responder::answer(const CommandResult& result) {
  if (!result) {
    reject_json(failure_to_json(result.error()));
    return;
  }
  // dump() throws on invalid UTF-8; the page then gets a rejection with that error instead of no
  // answer.
  try {
    resolve_json(result->dump());
  } catch (const nlohmann::json::exception& e) {
    reject_message(e.what());
  }
}

bool Responder::answered() const { return slot_ && slot_->done.load(); }

}  // namespace norlet::framework
