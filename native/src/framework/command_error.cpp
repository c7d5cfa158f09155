#include "framework/command_error.h"

namespace norlet {

std::string serialize_command_error(const CommandError& error) {
  try {
    Json object = Json::object();
    object["code"] = error.code;
    object["message"] = error.message;
    return object.dump();
  } catch (const nlohmann::json::exception& e) {
    // Invalid UTF-8 in the message is the only way this write can fail.
    return Json(std::string(e.what())).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

std::string failure_to_json(const CommandFailure& failure) {
  if (const auto* error = std::get_if<CommandError>(&failure)) {
    return serialize_command_error(*error);
  }
  return Json(std::get<std::string>(failure)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace norlet
