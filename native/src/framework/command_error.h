#pragma once
#include <expected>
#include <string>
#include <variant>

#include "framework/json.h"

namespace norlet {

// Structured failure of the share and import commands: a fixed upper-case code
// and an English sentence. On the wire it is {"code", "message"} in that order.
struct CommandError {
  std::string code;
  std::string message;
};

// What a failed command rejects with: a message text or a CommandError.
using CommandFailure = std::variant<std::string, CommandError>;

// A command body's outcome. Success with a null Json means "no result".
using CommandResult = std::expected<Json, CommandFailure>;

// The rejection value of a CommandError: the JSON object text, or (if writing
// it fails) a JSON string with the writer's error.
std::string serialize_command_error(const CommandError& error);

// The wire text of a failure: a JSON string for messages, the object for errors.
std::string failure_to_json(const CommandFailure& failure);

inline CommandResult ok(Json value = nullptr) { return CommandResult(std::move(value)); }
inline std::unexpected<CommandFailure> fail(std::string message) {
  return std::unexpected<CommandFailure>(std::move(message));
}
inline std::unexpected<CommandFailure> fail(CommandError error) {
  return std::unexpected<CommandFailure>(std::move(error));
}

}  // namespace norlet
