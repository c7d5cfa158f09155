#pragma once
// One text action from the overlay: the note image (add note), recognition on
// the blocking pool, clean-up, delivery to the result window or to the day
// widget, and the report to the user and to the overlay.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "core/neighbours.h"
#include "framework/app.h"
#include "screenshot_text_actions/note_image.h"
#include "core/window_labels.h"

namespace norlet::screenshot_text_actions {

inline constexpr const char* kWorkflowEvent = "screenshot-text-workflow";
inline constexpr const char* kWorkflowHost = kDayLabel;
inline constexpr std::uint64_t kFirstReemitMs = 300;
inline constexpr std::uint64_t kSecondReemitMs = 900;

// What a task reaches besides the application; tests put stand-ins in.
struct TextActionDeps {
  // Runs on a blocking-pool thread.
  std::function<std::expected<std::string, std::string>(const CapturedImage&)> recognize;
  JpegEncoder jpeg = encode_jpeg;
  std::function<void(framework::App&, std::uint64_t session_id, bool close)> finish;
};
TextActionDeps default_text_action_deps();

// The task; returns once the recognition is handed to the blocking pool.
void run_screenshot_text_action(ScreenshotTextRequest request, TextActionDeps deps);
void run_screenshot_text_action(ScreenshotTextRequest request);
// The slot object: each request runs with the default dependencies.
std::shared_ptr<ScreenshotTextActions> make_text_actions();

// Emits the workflow payload to the day widget and again after 300 ms and a
// further 900 ms on the desktop clock; the error is the delivery failure.
std::expected<void, std::string> emit_text_workflow(framework::App& app, const std::string& action,
                                                    const std::string& text, const std::string& title,
                                                    const Json& image_data_url);

// A desktop notification titled "Quon"; a failure is one stderr line.
void show_screenshot_notification(const std::string& text);

}  // namespace norlet::screenshot_text_actions
