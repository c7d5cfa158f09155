#pragma once
// How a module registers its commands: a name, how it runs, and a body.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "framework/args.h"
#include "framework/call.h"

namespace norlet {

enum class CommandMode { InPlace, Task, Inline };

// A command body answers its call exactly once, now or later.
using CommandBody = std::function<void(framework::App&, framework::Call)>;

struct CommandEntry {
  std::string_view name;
  CommandMode mode;
  CommandBody body;
};

// Wraps a body that returns its outcome; the answer is given from its result.
template <class Fn>
CommandBody sync_body(Fn fn) {
  return [fn = std::move(fn)](framework::App& app, framework::Call call) { call.responder.answer(fn(app, call)); };
}

// Managed-state argument (`state`, `gate`, `queue`, `credState`).
template <class T>
std::expected<std::shared_ptr<T>, std::string> state_arg(framework::App& app, const framework::Call& call,
                                                         std::string_view key) {
  auto value = app.try_state<T>();
  if (!value) {
    return std::unexpected("state not managed for field `" + std::string(key) + "` on command `" + call.name +
                           "`. You must call `.manage()` before using this command");
  }
  return value;
}

}  // namespace norlet
