#pragma once
// The two callables every capture hands to its session: the session
// callback, which puts the day widget back and answers a waiting command,
// and the save-as handler.
#include <memory>
#include <optional>
#include <string>

#include "framework/app.h"
#include "native_screenshot/overlay_types.h"

namespace norlet::native_screenshot {

struct ScreenshotWidgetSuspension;
class ReplySlot;

// One result of a session (or its cancellation), on the thread the overlay
// started for it.
void on_screenshot_result(framework::App& app, ReplySlot& slot, const ScreenshotWidgetSuspension& suspension,
                          ScreenshotResult result);
// The save-as button: true only when the image was written and remembered.
bool save_as_from_overlay(framework::App& app, const CapturedImage& image, const std::string& title);

std::shared_ptr<SessionCallback> make_session_callback(framework::App& app, std::shared_ptr<ReplySlot> slot,
                                                       ScreenshotWidgetSuspension suspension);
std::optional<SaveAsHandler> make_save_as_handler(framework::App& app);

}  // namespace norlet::native_screenshot
