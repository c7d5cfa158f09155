#include "native_screenshot/session_callback.h"

#include "native_screenshot/capture_start.h"

namespace norlet::native_screenshot {

std::shared_ptr<SessionCallback> make_session_callback(framework::App& app, std::shared_ptr<ReplySlot> slot,
                                                       ScreenshotWidgetSuspension suspension) {
  return std::make_shared<SessionCallback>([&app, slot, suspension](ScreenshotResult result) {
    // Every call puts the day widget back first, whatever the outcome.
    restore_desktop_day_after_screenshot(app, suspension);
    auto reply = slot->take();
    if (!reply) return;
    // Only a confirm answers with the image.
    if (result && result->action == ActionConfirm) {
      reply->send(std::move(result->image));
    } else {
      reply->send(std::nullopt);
    }
  });
}

// Saving to a file belongs with the output of a capture, which is not built
// yet; without a handler the save-as button does nothing.
std::optional<SaveAsHandler> make_save_as_handler(framework::App&) { return std::nullopt; }

}  // namespace norlet::native_screenshot
