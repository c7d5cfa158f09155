#pragma once
#include "framework/app.h"

namespace norlet {

// Selects the command by exact name and runs it in place, inline or as a task.
// False when the name is not in the table.
bool invoke_handler(framework::App& app, framework::Call call);

}  // namespace norlet
