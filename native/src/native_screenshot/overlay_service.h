#pragma once
// The overlay thread and its one window, started once on first use: other
// threads reach it only through the command queue and a wake message.
#include <atomic>
#include <deque>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "native_screenshot/overlay_types.h"
#include "platform/desktop.h"
#include "platform/overlay_surface.h"

namespace norlet::native_screenshot {

inline constexpr platform::Msg kWakeStartSession = platform::kWmApp + 1;
inline constexpr platform::Msg kWakeCancel = platform::kWmApp + 2;
inline constexpr platform::Msg kCloseTextEdit = platform::kWmApp + 3;
inline constexpr platform::Msg kWakeRecognitionFinished = platform::kWmApp + 4;
inline constexpr platform::Msg kWakeWindowRects = platform::kWmApp + 5;
// One turn of the overlay's loop, for tests and the test channel: answered
// after everything queued before it, a pending paint included.
inline constexpr platform::Msg kOverlayTurn = platform::kWmApp + 6;
inline constexpr const char* kOverlayClass = "QuonNativeScreenshotWindow";
inline constexpr const char* kOverlayTitle = "Quon Native Screenshot";
// The thread's name as the system keeps it: 15 bytes at most.
inline constexpr const char* kOverlayThreadName = "quon-native-scr";

// Overlay state as the test channel reports it.
struct OverlaySnapshot {
  bool session = false;
  std::uint64_t session_id = 0;
  bool visible = false;
  bool has_selection = false;
  Rect selection;
  int tool = 0;
  std::size_t annotations = 0;
  bool busy = false;
  bool editing = false;
  std::size_t window_rects = 0;
  std::optional<Rect> hovered_window;  // the window drawn highlighted, overlay pixels
  std::vector<std::pair<int, Rect>> buttons;  // toolbar button ids and window rectangles
};

class OverlayWindow;

// Where the overlay hands work it cannot do on a thread of its own.
using Fallback = std::function<void(std::function<void()>)>;

struct OverlayOptions {
  std::shared_ptr<platform::OverlaySurface> surface;
  // Runs a result's callback when no thread can be started for it.
  Fallback fallback;
  // Where the pointer is on the virtual screen (nothing: the model's cursor).
  std::function<std::optional<platform::Point>()> cursor;
  // Makes the window fail to be created (tests of the kept start error).
  bool fail_window_for_test = false;
};

class OverlayService {
 public:
  OverlayService(platform::Desktop& desktop, OverlayOptions options);
  ~OverlayService();  // ends the thread's loop and joins it
  OverlayService(const OverlayService&) = delete;
  OverlayService& operator=(const OverlayService&) = delete;

  // Starts the thread and waits up to 3 s for its window on the first call;
  // every later call answers the same: nothing, or the kept start error.
  std::expected<void, std::string> started();
  platform::Hwnd hwnd() const { return hwnd_.load(); }
  bool window_visible() const;
  void bring_to_front();

  // Queues the command, then wakes the window. The error is the queue's.
  std::expected<void, std::string> queue(OverlayCommand command);
  bool wake(platform::Msg message);
  // Ready once the overlay thread has handled everything posted before.
  std::future<void> turn();
  // Takes every queued command (the overlay thread's drain).
  std::deque<OverlayCommand> take_commands();

  platform::Desktop& desktop() { return desktop_; }
  const OverlayOptions& options() const { return options_; }
  // The overlay thread's model id, 0 before it started.
  std::uint32_t thread_id() const { return thread_id_.load(); }

  // What the overlay thread last published of its state.
  OverlaySnapshot snapshot() const;
  void publish(const OverlaySnapshot& snapshot);

 private:
  void start();
  void thread_main(std::shared_ptr<std::promise<std::expected<platform::Hwnd, std::string>>> reply);

  platform::Desktop& desktop_;
  OverlayOptions options_;
  std::once_flag once_;
  std::optional<std::string> start_error_;
  std::atomic<platform::Hwnd> hwnd_{0};
  std::atomic<std::uint32_t> thread_id_{0};
  std::thread thread_;
  std::mutex queue_mutex_;
  std::deque<OverlayCommand> commands_;
  bool closed_ = false;
  mutable std::mutex snapshot_mutex_;
  OverlaySnapshot snapshot_;
};

}  // namespace norlet::native_screenshot
