#pragma once
// The native save dialog as the commands ask for it: a title and a proposed
// file name, the chosen entry back, or nothing on cancel.
#include <optional>
#include <string>

#include "framework/app.h"
#include "platform/file_dialogs.h"

namespace norlet::window_kit {

// The dialog starts on the main thread; the answer comes back through a
// one-shot channel, and a dialog that never starts (the loop is gone) counts
// as a cancel.
std::optional<platform::DialogEntry> ask_save_path(framework::App& app, const std::string& title,
                                                   const std::string& file_name);

}  // namespace norlet::window_kit
