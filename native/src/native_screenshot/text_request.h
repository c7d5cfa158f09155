#pragma once
// A text action chosen in the overlay, as the text workflow receives it, and
// how the workflow reports back to the overlay.
#include <cstdint>
#include <functional>
#include <string>

#include "framework/app.h"
#include "native_screenshot/overlay_types.h"

namespace norlet::native_screenshot {

enum class ScreenshotTextAction : std::uint8_t { CopyText = 0, CreateTodo = 1, AddNote = 2 };

// "CopyText", "CreateTodo", "AddNote" (diagnostic lines name the action so).
const char* action_name(ScreenshotTextAction action);

struct ScreenshotTextRequest {
  framework::App* app = nullptr;
  CapturedImage image;
  ScreenshotTextAction action = ScreenshotTextAction::CopyText;
  std::string success_text;
  std::string failed_text;
  std::string empty_text;
  std::uint64_t session_id = 0;
};

// The task that handles one request; the program sets it once at start.
// Without one a text action only ends the overlay's busy state.
using TextActionRunner = std::function<void(ScreenshotTextRequest)>;
void set_text_action_runner(TextActionRunner runner);
// Starts the runner as a task on the application's runtime and returns at once.
void start_text_action(ScreenshotTextRequest request);

// Ends the overlay's busy state for the session (closing it when `close`);
// nothing when the overlay never started.
void finish_text_action(framework::App& app, std::uint64_t session_id, bool close);

}  // namespace norlet::native_screenshot
