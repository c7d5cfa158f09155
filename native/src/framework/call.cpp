#include "framework/call.h"

namespace norlet::framework {

Responder::Responder(std::function<void(Answer)> deliver) : slot_(std::make_shared<Slot>()) {
  slot_->deliver = std::move(deliver);
}

void Responder::send(Answer answer) {
  if (!slot_ || slot_->done.exchange(true)) return;
  if (slot_->deliver) slot_->deliver(std::move(answer));
}

void Responder::resolve_json(std::string json_text) { send({true, std::move(json_text)}); }
void Responder::reject_json(std::string json_text) { send({false, std::move(json_text)}); }

void Responder::reject_message(const std::string& message) {
  reject_json(Json(message).dump(-1, ' ', false, Json::error_handler_t::replace));
}

void Responder::answer(const CommandResult& result) {
  if (!result) {
    reject_json(failure_to_json(result.error()));
    return;
  }
  try {
    resolve_json(result->dump());
  } catch (const nlohmann::json::exception& e) {
    reject_message(e.what());
  }
}

bool Responder::answered() const { return slot_ && slot_->done.load(); }

}  // namespace norlet::framework
