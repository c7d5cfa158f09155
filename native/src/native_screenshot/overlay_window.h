#pragma once
// The overlay's window procedure and everything it owns: the session, the
// selection and marks, the edit box, painting and the ends of a session.
// Lives on the overlay thread only.
#include <memory>

#include "native_screenshot/overlay_input.h"
#include "native_screenshot/overlay_service.h"

namespace norlet::native_screenshot {

inline constexpr std::uintptr_t kSpinnerTimerId = 20929;
inline constexpr std::uint32_t kSpinnerPeriodMs = 50;
inline constexpr int kEscapeHotKeyId = 20928;
inline constexpr int kEditControlId = 1001;
inline constexpr const char* kEditClass = "Edit";

class OverlayWindow : public OverlayHost {
 public:
  explicit OverlayWindow(OverlayService& service);
  ~OverlayWindow() override;

  // The procedure of the overlay's class: finds this object in the window's
  // user data, which WM_NCCREATE stores from the creation parameter.
  static platform::WndProc procedure(platform::Desktop& desktop);
  platform::LResult handle(platform::Hwnd hwnd, platform::Msg msg, platform::WParam wp, platform::LParam lp);

  // Runs the thread's message loop; WM_PAINT goes out when the queue is empty.
  void run_loop();

  const OverlayState& state() const { return state_; }
  platform::Hwnd edit_box() const { return edit_; }

  // OverlayHost
  void capture_mouse() override;
  void release_mouse() override;
  void redraw() override;
  void open_text_edit(Point at, Point image_point, const std::string& text, std::int32_t size,
                      std::optional<std::size_t> editing) override;
  void close_text_edit(bool keep) override;
  void confirm(ScreenshotAction action) override;
  void save_as() override;
  void busy_action(ScreenshotAction action) override;
  void cancel() override;

 private:
  void drain();
  void start_session(std::unique_ptr<ScreenshotSession> session);
  void finish_session(ScreenshotResult result);
  void destroy_edit_box();
  void hand_to_callback(const std::shared_ptr<SessionCallback>& callback, ScreenshotResult result);
  void paint();
  void publish();
  void place_on_top();
  Point cursor_in_window() const;
  std::optional<ScreenshotOutcome> outcome(ScreenshotAction action);

  OverlayService& service_;
  platform::Desktop& desktop_;
  platform::Hwnd hwnd_ = 0;
  platform::Hwnd edit_ = 0;
  OverlayState state_;
  bool dirty_ = false;
  bool mouse_captured_ = false;
};

}  // namespace norlet::native_screenshot
