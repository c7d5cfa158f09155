#pragma once
// The screen-capture subsystem as its neighbours reach it: the slot object,
// which owns the application's overlay, and the plugin that ends the overlay
// thread with the application.
#include <memory>
#include <mutex>

#include "core/command.h"
#include "core/neighbours.h"
#include "native_screenshot/capture_start.h"

namespace norlet::native_screenshot {

class NativeScreenshot : public norlet::ScreenCapture {
 public:
  Done start_native_screenshot(framework::App& app) override;
  Done start_native_screenshot_service(framework::App& app) override;
  void prewarm_screen_capture() override;
  void cancel_native_screenshot(framework::App& app) override;

  // The start with an optional reply (the page command).
  std::expected<bool, std::string> start(framework::App& app, std::shared_ptr<CaptureReply> reply);
  // The application's overlay, made (not started) on first use.
  std::shared_ptr<OverlayService> overlay(framework::App& app);
  // Ends the overlay thread; the next use makes a new one.
  void shutdown();

 private:
  std::mutex mutex_;
  framework::App* app_ = nullptr;
  std::shared_ptr<OverlayService> overlay_;
};

// The slot's object: null while the slot is empty or holds another one.
std::shared_ptr<NativeScreenshot> filled_native_screenshot();
std::shared_ptr<NativeScreenshot> make_screen_capture();
framework::Plugin native_screenshot_plugin();

// `start_screenshot_capture` (task).
std::vector<CommandEntry> capture_commands();

}  // namespace norlet::native_screenshot
