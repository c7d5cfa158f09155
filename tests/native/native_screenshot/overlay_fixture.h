/*
 * Builds overlay states and marks by hand, and gives the input rules a host that records their
 * requests, so that tests need no window. A test makes a state, selects a part of it and passes it
 * on, with a RecordingHost where input is involved. The host writes text box changes back into the
 * same state through a reference, so the state must outlive it and stay in place.
 */
#pragma once
// An overlay state over a session of a plain frame, window and frame the same size.
#include <memory>

#include "native_screenshot/overlay_input.h"
#include "native_screenshot/overlay_types.h"

namespace norlet::native_screenshot::test {

// The session holds the frame's size and the state holds the window's. They start equal, which
// makes the scale 1; a test that wants another scale changes s.width and s.height afterwards.
inline OverlayState overlay_over(int width = 1920, int height = 1080, bool show_save = true,
                                 bool show_save_as = true) {
  OverlayState s;
  s.session = std::make_unique<ScreenshotSession>();
  s.session->width = static_cast<std::uint32_t>(width);
  s.session->height = static_cast<std::uint32_t>(height);
  s.session->frame.assign(static_cast<std::size_t>(width) * height * 4, 0);
  s.session->show_save = show_save;
  s.session->show_save_as = show_save_as;
  s.width = width;
  s.height = height;
  return s;
}

// The rectangle is in window pixels and is stored as given. Marks, tool and text box stay
// untouched.
inline void select(OverlayState& s, Rect r) {
  s.has_selection = true;
  s.selection = r;
}

// The corners are in pixels of the cropped image and keep their order, because an arrow runs from
// the first to the second.
inline Annotation rect_mark(int x1, int y1, int x2, int y2, Annotation::Kind kind = Annotation::Kind::Rect) {
  Annotation a;
  a.kind = kind;
  a.x1 = x1, a.y1 = y1, a.x2 = x2, a.y2 = y2;
  return a;
}

// Only the top left corner is set, since the extent of a text follows from its characters and
// size.
inline Annotation text_mark(std::string text, int x, int y, int size) {
  Annotation a;
  a.kind = Annotation::Kind::Text;
  a.text = std::move(text);
  a.x1 = x, a.y1 = y, a.size = size;
  return a;
}

// Records what the rules asked of the window; the text box is a plain string.
struct RecordingHost : OverlayHost {
  explicit RecordingHost(OverlayState& s) : state(s) {}
  OverlayState& state;
  int captures = 0, releases = 0, redraws = 0, cancels = 0, save_as_calls = 0;
  std::vector<ScreenshotAction> confirms, busy;
  std::vector<std::string> log;  // order of the calls that matter
  std::string typed;

  void capture_mouse() override { ++captures; }
  void release_mouse() override { ++releases; }
  void redraw() override { ++redraws; }
  // The old text is put in the box first, so closing without typing hands the same text back.
  void open_text_edit(Point at, Point q, const std::string& text, std::int32_t size,
                      std::optional<std::size_t> editing) override {
    log.push_back("open");
    typed = text;
    text_edit_opened(state, at, q, size, editing);
  }
  // A second close does nothing, so a text cannot be added or logged twice.
  void close_text_edit(bool keep) override {
    if (!state.edit.open) return;
    log.push_back(keep ? "close-keep" : "close-drop");
    text_edit_closed(state, typed, keep);
  }
  void confirm(ScreenshotAction a) override {
    log.push_back("confirm");
    confirms.push_back(a);
  }
  void save_as() override { ++save_as_calls; }
  void busy_action(ScreenshotAction a) override { busy.push_back(a); }
  void cancel() override { ++cancels; }
};

}  // namespace norlet::native_screenshot::test
