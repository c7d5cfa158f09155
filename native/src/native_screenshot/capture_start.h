#pragma once
// Starting a capture: the day widget out of the way, the monitor under the
// cursor into a frame, the session handed to the overlay, the window list on
// its own thread; and putting the day widget back afterwards.
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "native_screenshot/overlay_service.h"
#include "platform/screen_capture.h"

namespace norlet::native_screenshot {

struct ScreenshotWidgetSuspension {
  bool visible = false;
  bool elevated = false;
};

// The sending end of a one-answer reply. Dropping it unanswered answers
// without an image.
class CaptureReply {
 public:
  using Receiver = std::function<void(std::optional<CapturedImage>)>;
  explicit CaptureReply(Receiver receiver) : receiver_(std::move(receiver)) {}
  ~CaptureReply();
  CaptureReply(const CaptureReply&) = delete;
  CaptureReply& operator=(const CaptureReply&) = delete;
  void send(std::optional<CapturedImage> image);
  // Takes the receiver out without answering (the caller answers itself).
  Receiver disarm();

 private:
  std::mutex mutex_;
  Receiver receiver_;
};

// Whoever answers takes the reply out, so a capture answers at most once.
class ReplySlot {
 public:
  explicit ReplySlot(std::shared_ptr<CaptureReply> reply) : reply_(std::move(reply)) {}
  std::shared_ptr<CaptureReply> take();

 private:
  std::mutex mutex_;
  std::shared_ptr<CaptureReply> reply_;
};

std::uint64_t next_session_id_for_test();

// What a start reaches besides the application.
struct CaptureDeps {
  std::shared_ptr<OverlayService> overlay;
  std::shared_ptr<platform::ScreenCapture> capture;
};

// true: a session is on screen; false: one already was (brought to the front).
std::expected<bool, std::string> start_native_screenshot(framework::App& app, const CaptureDeps& deps,
                                                         std::shared_ptr<CaptureReply> reply);

// The monitor to capture: under the cursor (right and bottom exclusive), else
// the primary, else the first.
std::optional<platform::Monitor> choose_monitor(const std::vector<platform::Monitor>& monitors,
                                                std::optional<platform::Point> cursor);

// The windows on the monitor, in frame pixels, from the display's list
// (front-most first), other programs' only; the own window's rectangle (if
// any) at the front.
std::vector<platform::Rect> collect_window_rects(const std::vector<platform::ScreenWindow>& windows,
                                                 std::uint32_t own_process, const platform::Rect& monitor,
                                                 std::optional<platform::Rect> own);

void restore_desktop_day_after_screenshot(framework::App& app, ScreenshotWidgetSuspension suspension);

}  // namespace norlet::native_screenshot
