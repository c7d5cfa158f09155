#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/command_error.h"
#include "framework/json.h"

namespace norlet::framework {

// Bytes of a result kept out of its JSON text: at `pointer` (a JSON pointer
// into the result, "/files/0/data") the text holds null.
struct AnswerBytes {
  std::string pointer;
  std::string bytes;
};

// The page's answer: ok with the result's JSON text, or not ok with the
// rejection value's JSON text.
struct Answer {
  bool ok = false;
  std::string json;
  std::vector<AnswerBytes> bytes = {};
};

// The answer's JSON text with its bytes written in place as arrays of byte
// values, for a page that reads text only.
std::string answer_text(const Answer& answer);
// The envelope a page reads an answer from: {"ok":true,"result":...} or
// {"ok":false,"error":...}; an empty body is null.
std::string answer_envelope(bool ok, const std::string& body);

// One-shot answer channel of a call. Copies share the same slot; only the
// first answer is delivered, later ones are ignored.
class Responder {
 public:
  Responder() = default;
  explicit Responder(std::function<void(Answer)> deliver);

  void resolve_json(std::string json_text);
  // A result whose byte sequences travel as bytes where the page can take them.
  void resolve_with_bytes(std::string json_text, std::vector<AnswerBytes> bytes);
  void reject_json(std::string json_text);
  void reject_message(const std::string& message);
  void answer(const CommandResult& result);
  bool answered() const;

 private:
  struct Slot {
    std::atomic<bool> done{false};
    std::function<void(Answer)> deliver;
  };
  void send(Answer answer);
  std::shared_ptr<Slot> slot_;
};

// A page command as the bridge hands it to the dispatcher.
struct Call {
  std::string name;
  Json args = Json::object();          // the camelCase arguments object
  std::optional<std::string> bytes;    // set when the page sent a raw payload
  // Long arrays of byte values among the arguments, by key, read as bytes
  // (they are not in `args`); the argument readers look here first.
  std::map<std::string, std::string> byte_args;
  std::string window_label;
  Responder responder;
};

}  // namespace norlet::framework
