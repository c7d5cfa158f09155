#include "lib/dispatcher.h"

#include "lib/command_table.h"

namespace norlet {

bool invoke_handler(framework::App& app, framework::Call call) {
  const CommandEntry* entry = find_command(call.name);
  if (!entry) return false;
  if (entry->mode == CommandMode::Task) {
    // The task owns the call; argument errors are answered from there.
    app.runtime().spawn([&app, body = entry->body, call = std::move(call)]() mutable { body(app, std::move(call)); });
  } else {
    entry->body(app, std::move(call));
  }
  return true;
}

}  // namespace norlet
