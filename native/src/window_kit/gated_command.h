#pragma once
// Popup commands that hold the popup gate for their whole run. Arguments are
// read first, so a bad call is answered without waiting; then the work runs
// once the permit is granted, on a worker, and its outcome is the answer.
#include <expected>
#include <functional>
#include <string>

#include "core/command.h"

namespace norlet::window_kit {

using GatedWork = std::function<CommandResult()>;
using GatedPrepare = std::function<std::expected<GatedWork, std::string>(framework::App&, const framework::Call&)>;

CommandBody gated_body(GatedPrepare prepare);

// Closes the window `<prefix><id>` for the call's `id`; no such window is no error.
CommandResult close_window_of_id(framework::App& app, const framework::Call& call, const std::string& prefix);

}  // namespace norlet::window_kit
