#pragma once
// The records the screenshot overlay works on: sessions, results, commands,
// annotations and the per-window state block.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/screenshot_text.h"
#include "native_screenshot/screenshot_labels.h"
#include "platform/win_records.h"

namespace norlet::native_screenshot {

using platform::Point;
using platform::Rect;

// The selection image is core's: the text actions take it over.
using norlet::CapturedImage;

enum ScreenshotAction : std::uint8_t {
  ActionConfirm = 0,
  ActionSave = 1,
  ActionRecognizeText = 2,
  ActionCreateTodo = 3,
  ActionAddNote = 4,
};

struct ScreenshotOutcome {
  CapturedImage image;
  std::string save_as_title;
  NativeScreenshotLabels labels;
  std::uint64_t session_id = 0;
  ScreenshotAction action = ActionConfirm;
};
// Empty: the session was cancelled.
using ScreenshotResult = std::optional<ScreenshotOutcome>;

// Called on a thread of its own for every result of a session; may run on
// several threads at once.
using SessionCallback = std::function<void(ScreenshotResult)>;
// Runs on the overlay thread with the image and the dialog title; true when saved.
using SaveAsHandler = std::function<bool(CapturedImage, const std::string& title)>;

struct ScreenshotSession {
  std::vector<std::uint8_t> frame;  // blue, green, red, x; stride width x 4
  std::uint64_t session_id = 0;
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  NativeScreenshotLabels labels;
  std::optional<SaveAsHandler> save_as_handler;
  std::shared_ptr<SessionCallback> callback;
  bool show_save = false;
  bool show_save_as = true;
};

struct StartSession {
  std::unique_ptr<ScreenshotSession> session;
};
struct Cancel {};
struct RecognitionFinished {
  std::uint64_t session_id = 0;
  bool close = false;
};
struct WindowRects {
  std::uint64_t session_id = 0;
  std::vector<Rect> rects;  // frame pixels relative to the monitor, in the order tried
};
using OverlayCommand = std::variant<StartSession, Cancel, RecognitionFinished, WindowRects>;

enum class OverlayTool : std::uint8_t { None = 0, Rect = 1, Arrow = 2, Text = 3, Mosaic = 4 };

// In selection-image pixels.
struct Annotation {
  enum class Kind : std::uint8_t { Rect, Arrow, Text, Mosaic };
  Kind kind = Kind::Rect;
  std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // Text: x1, y1 is the top-left
  std::string text;
  std::int32_t size = 20;
  bool operator==(const Annotation&) const = default;
};

struct PendingWindowPress {
  Point point;
  Rect window;
};
struct MovingAnnotation {
  Annotation original;
  std::size_t index = 0;
  Point grab;  // selection-image pixels
};
struct ResizingAnnotation {
  Annotation original;
  std::size_t index = 0;
  Rect bounds;
  int handle = 0;
};

// The annotation edit box as the input rules see it; the control itself
// belongs to the window.
struct TextEdit {
  bool open = false;
  Point at;           // window pixels
  Point image_point;  // selection-image pixels
  std::int32_t size = 20;
  std::optional<std::size_t> editing;  // an existing annotation
};

inline constexpr std::int32_t kDefaultTextSize = 20;

struct OverlayState {
  std::unique_ptr<ScreenshotSession> session;
  int width = 0, height = 0;  // the drawing area (window pixels)
  bool has_selection = false;
  Rect selection;
  std::vector<Rect> window_rects;
  std::optional<Rect> hovered_window;
  std::optional<PendingWindowPress> pending_window;
  std::optional<Point> pending_inside;
  std::optional<Point> selection_anchor;
  bool selecting = false;
  std::optional<Annotation> drawing;
  std::optional<MovingAnnotation> moving;
  std::optional<ResizingAnnotation> resizing;
  std::vector<Annotation> annotations;
  std::optional<std::size_t> selected_annotation, hovered_annotation;
  OverlayTool tool = OverlayTool::None;
  TextEdit edit;
  bool busy = false;
  int spinner_frame = 0;
};

}  // namespace norlet::native_screenshot
