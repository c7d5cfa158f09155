#pragma once
// How a text action chosen in the overlay reaches the text workflow, and how
// the workflow reports back to the overlay.
#include <cstdint>

#include "core/screenshot_text.h"
#include "framework/app.h"

namespace norlet::native_screenshot {

using norlet::ScreenshotTextAction;
using norlet::ScreenshotTextRequest;

// "CopyText", "CreateTodo", "AddNote" (diagnostic lines name the action so).
const char* action_name(ScreenshotTextAction action);

// Hands the request to the text actions' slot as a task on the application's
// runtime and returns at once. With the slot empty a text action only ends
// the overlay's busy state.
void start_text_action(ScreenshotTextRequest request);

// Ends the overlay's busy state for the session (closing it when `close`);
// nothing when the overlay never started.
void finish_text_action(framework::App& app, std::uint64_t session_id, bool close);

}  // namespace norlet::native_screenshot
