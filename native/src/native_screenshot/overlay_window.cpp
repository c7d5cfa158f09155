/*
 * Turns window messages into changes of one OverlayState and shows the result. Input goes to the
 * overlay_input functions, which call back through the OverlayHost methods; wake messages drain
 * the service's command queue, where sessions start, end, leave the busy state or receive window
 * rectangles. Changes only mark the picture dirty, and the loop paints once no message is waiting.
 * Sessions end in finish_session, which hides the window, clears the state and hands the result to
 * the session's callback on another thread. All of this relies on running on the overlay thread,
 * since state_ has no lock.
 */
#include "native_screenshot/overlay_window.h"

#include <malloc.h>

#include <system_error>
#include <thread>

#include "core/diagnostics.h"
#include "native_screenshot/compose.h"
#include "native_screenshot/overlay_geometry.h"
#include "native_screenshot/overlay_paint.h"

namespace norlet::native_screenshot {

using namespace platform;

namespace {

constexpr WParam kLeftButtonDown = 0x0001;  // MK_LBUTTON in a mouse message's wParam
constexpr int kKeyZ = 'Z';
// Edit control styles.
constexpr std::uint32_t kWsTabStop = 0x00010000;
constexpr std::uint32_t kEsAutoHScroll = 0x0080;
constexpr std::uint32_t kWsExClientEdge = 0x00000200;

PointerShape shape_of(OverlayCursor c) {
  switch (c) {
    case OverlayCursor::Hand:
      return PointerShape::Hand;
    case OverlayCursor::SizeNwse:
      return PointerShape::SizeNwse;
    case OverlayCursor::SizeNesw:
      return PointerShape::SizeNesw;
    case OverlayCursor::SizeNs:
      return PointerShape::SizeNs;
    case OverlayCursor::SizeWe:
      return PointerShape::SizeWe;
    case OverlayCursor::Move:
      return PointerShape::Move;
    case OverlayCursor::TextBeam:
      return PointerShape::TextBeam;
    default:
      return PointerShape::Cross;
  }
}

}  // namespace

OverlayWindow::OverlayWindow(OverlayService& service) : service_(service), desktop_(service.desktop()) {}
OverlayWindow::~OverlayWindow() = default;

WndProc OverlayWindow::procedure(Desktop& desktop) {
  return make_wnd_proc([&desktop](Hwnd hwnd, Msg msg, WParam wp, LParam lp) -> LResult {
    if (msg == kWmNcCreate) {
      desktop.set_user_data(hwnd, record_of<CreateStruct>(lp)->create_param);
      return desktop.def_window_proc(hwnd, msg, wp, lp);
    }
    // Until WM_NCCREATE has stored the window object, the default procedure answers.
    auto* self = reinterpret_cast<OverlayWindow*>(desktop.user_data(hwnd));
    if (!self) return desktop.def_window_proc(hwnd, msg, wp, lp);
    // Messages arrive before create_window has returned the handle, so the object learns it from
    // the first one that reaches it.
    if (!self->hwnd_) self->hwnd_ = hwnd;
    return self->handle(hwnd, msg, wp, lp);
  });
}

void OverlayWindow::run_loop() {
  Message msg;
  for (;;) {
    // Redraws asked for during a burst of messages merge into one paint. paint() clears dirty_, so
    // the next round goes on to wait in get_message.
    if (dirty_ && hwnd_ && !desktop_.peek_message(msg, false)) {
      desktop_.send_message(hwnd_, kWmPaint, 0, 0);
      continue;
    }
    if (!desktop_.get_message(msg)) break;
    desktop_.dispatch_message(msg);
    publish();
  }
}

// Copies the state into a snapshot under the service's lock, so that other threads can read it
// without touching state_.
void OverlayWindow::publish() {
  {
    OverlaySnapshot snap;
    snap.session = state_.session != nullptr;
    snap.session_id = state_.session ? state_.session->session_id : 0;
    snap.visible = hwnd_ && desktop_.is_visible(hwnd_);
    snap.has_selection = state_.has_selection;
    snap.selection = state_.selection;
    snap.tool = static_cast<int>(state_.tool);
    snap.annotations = state_.annotations.size();
    snap.busy = state_.busy;
    snap.editing = state_.edit.open;
    snap.window_rects = state_.window_rects.size();
    snap.hovered_window = state_.hovered_window;
    // Only the buttons the screen shows: the bar is hidden while busy and
    // while a drag is still choosing the selection.
    if (auto bar = state_.busy || state_.selecting ? std::nullopt : toolbar_layout(state_)) {
      for (const auto& b : bar->buttons) snap.buttons.emplace_back(b.id, b.rect);
    }
    service_.publish(snap);
  }
}

LResult OverlayWindow::handle(Hwnd hwnd, Msg msg, WParam wp, LParam lp) {
  const Point p{x_of(lp), y_of(lp)};
  switch (msg) {
    case kWmPaint:
      paint();
      return 0;
    case kWmEraseBkgnd:
      return 1;
    case kWmSetCursor:
      // The low word of lp is the hit-test code; outside the client area the default procedure
      // picks the cursor.
      if (lo_word(static_cast<std::uintptr_t>(lp)) != static_cast<std::uint32_t>(kHtClient)) break;
      // wp names the window under the pointer. The second test keeps a zero handle from matching
      // when there is no edit box.
      service_.options().surface->set_cursor(static_cast<Hwnd>(wp) == edit_ && edit_
                                                 ? PointerShape::TextBeam
                                                 : shape_of(cursor_for_point(state_, cursor_in_window())));
      return 1;
    case kWmKeyDown:
      if (wp == static_cast<WParam>(kVkEscape)) {
        // Escape ends the session even while busy, unlike Enter and undo below.
        finish_session(std::nullopt);
      } else if (wp == static_cast<WParam>(kVkReturn)) {
        if (!state_.busy && state_.has_selection) confirm(ActionConfirm);
      } else if (wp == static_cast<WParam>(kKeyZ) && (desktop_.async_key_state(kVkControl) & 0x8000)) {
        if (!state_.busy) {
          undo(state_);
          redraw();
        }
      }
      return 0;
    case kWmClose:
      finish_session(std::nullopt);
      return 0;
    case kWmTimer:
      if (wp != kSpinnerTimerId || !state_.busy) break;
      // Frames run from 0 to 11: after 11, (11 + 1) % 12 gives 0. At 50 ms a tick, one turn takes
      // 600 ms.
      state_.spinner_frame = (state_.spinner_frame + 1) % 12;
      redraw();
      return 0;
    case kWmMouseMove: {
      auto surface = service_.options().surface;
      if (state_.busy) {
        surface->set_cursor(PointerShape::Hand);
        return 0;
      }
      // Runs before the cursor is chosen, so the shape follows from the state it leaves behind.
      start_edge_selection(state_, *this, p, wp & kLeftButtonDown);
      surface->set_cursor(shape_of(cursor_for_point(state_, p)));
      on_mouse_move(state_, *this, p);
      return 0;
    }
    case kWmLButtonDown:
      if (!state_.busy) on_mouse_down(state_, *this, p);
      return 0;
    case kWmLButtonUp:
      if (!state_.busy) on_mouse_up(state_, *this, p);
      return 0;
    case kWmLButtonDblClk:
      if (state_.busy) return 0;
      // A double click on a text mark reopens it for editing; only when that does not apply can it
      // confirm the selection.
      if (!edit_text_annotation(state_, *this, p) && confirm_hit(state_, p)) confirm(ActionConfirm);
      return 0;
    case kWmHotKey:
      // The hot key brings Escape here even when the overlay does not have the keyboard focus.
      if (static_cast<int>(wp) != kEscapeHotKeyId) break;
      finish_session(std::nullopt);
      return 0;
    case kWakeStartSession:
    case kWakeCancel:
    case kWakeRecognitionFinished:
    case kWakeWindowRects:
      // Each wake drains the whole queue whichever message it was, so one wake may serve several
      // commands and the next find none.
      drain();
      return 0;
    case kCloseTextEdit:
      close_text_edit(wp != 0);
      return 0;
    case kOverlayTurn: {
      // Takes over the promise that turn() allocated. Painting and publishing come before the
      // answer, so the waiting caller then reads an up-to-date snapshot.
      std::unique_ptr<std::promise<void>> done(reinterpret_cast<std::promise<void>*>(lp));
      if (dirty_) paint();
      publish();
      done->set_value();
      return 0;
    }
    default:
      break;
  }
  return desktop_.def_window_proc(hwnd, msg, wp, lp);
}

// Runs the queued commands in the order they were added.
void OverlayWindow::drain() {
  for (auto& command : service_.take_commands()) {
    if (auto* start = std::get_if<StartSession>(&command)) {
      start_session(std::move(start->session));
    } else if (std::holds_alternative<Cancel>(command)) {
      if (state_.session) {
        finish_session(std::nullopt);
      } else {
        desktop_.show_window(hwnd_, kSwHide);
        service_.options().surface->hide();
      }
    } else if (auto* done = std::get_if<RecognitionFinished>(&command)) {
      // An answer counts only for the session still waiting for it: one for session 7 is skipped
      // once session 8 is open. It either ends the session or returns the overlay to editing.
      if (!state_.session || !state_.busy || done->session_id != state_.session->session_id) continue;
      desktop_.kill_timer(hwnd_, kSpinnerTimerId);
      state_.busy = false;
      state_.spinner_frame = 0;
      if (done->close) {
        finish_session(std::nullopt);
      } else {
        redraw();
      }
    } else if (auto* rects = std::get_if<WindowRects>(&command)) {
      if (!state_.session || rects->session_id != state_.session->session_id) continue;
      state_.window_rects = std::move(rects->rects);
      // The pointer may be resting over a window when the list arrives, so the highlight is worked
      // out now and not at the next mouse move.
      if (!state_.has_selection) state_.hovered_window = window_rect_at(state_, cursor_in_window());
      redraw();
    }
  }
}

void OverlayWindow::start_session(std::unique_ptr<ScreenshotSession> session) {
  if (!session) return;
  // Must come before the new session is stored, because finish_session resets state_.session. The
  // replaced session's callback receives an empty result.
  if (state_.session) finish_session(std::nullopt);
  state_.session = std::move(session);
  destroy_edit_box();
  reset_interaction(state_);
  const auto& s = *state_.session;
  const int w = static_cast<int>(s.width), h = static_cast<int>(s.height);
  desktop_.set_window_pos(hwnd_, kHwndTopmost, s.x, s.y, w, h, kSwpShowWindow);
  desktop_.show_window(hwnd_, kSwShow);
  desktop_.set_foreground(hwnd_);
  desktop_.set_focus(hwnd_);
  state_.width = w, state_.height = h;
  // The surface takes edges, not a size: a 1280 x 720 frame at x 1920, y 0 gives 1920, 0, 3200,
  // 720.
  service_.options().surface->show({s.x, s.y, s.x + w, s.y + h});
  desktop_.unregister_hot_key(hwnd_, kEscapeHotKeyId);
  desktop_.register_hot_key(hwnd_, kEscapeHotKeyId, kModNoRepeat, kVkEscape);
  redraw();
}

// The common end of a session, confirmed or cancelled; an empty result means cancelled. It also
// works with no session open, in which case no callback is called.
void OverlayWindow::finish_session(ScreenshotResult result) {
  destroy_edit_box();
  desktop_.kill_timer(hwnd_, kSpinnerTimerId);
  desktop_.unregister_hot_key(hwnd_, kEscapeHotKeyId);
  desktop_.show_window(hwnd_, kSwHide);
  service_.options().surface->hide();
  mouse_captured_ = false;
  // Kept alive by this copy, since the session that holds it is destroyed on the next line.
  std::shared_ptr<SessionCallback> callback = state_.session ? state_.session->callback : nullptr;
  state_.session.reset();
  reset_interaction(state_);
  dirty_ = false;
  // The frame was tens of megabytes: give it back to the system between captures.
  malloc_trim(0);
  if (callback) hand_to_callback(callback, std::move(result));
}

void OverlayWindow::hand_to_callback(const std::shared_ptr<SessionCallback>& callback, ScreenshotResult result) {
  // Held by pointer so that the same job is still at hand for the fallback if the thread cannot
  // start. It moves the result out, so it may run only once.
  auto job = std::make_shared<std::function<void()>>(
      [callback, result = std::make_shared<ScreenshotResult>(std::move(result))]() mutable {
        (*callback)(std::move(*result));
      });
  try {
    std::thread([job] { (*job)(); }).detach();
  } catch (const std::system_error& e) {
    diagnostic("screenshot", std::string("callback thread failed: ") + e.what());
    if (auto fallback = service_.options().fallback) fallback([job] { (*job)(); });
  }
}

std::optional<ScreenshotOutcome> OverlayWindow::outcome(ScreenshotAction action) {
  // Without an image the function returns before it touches state_.session.
  auto image = compose_selection_image(state_);
  if (!image) return std::nullopt;
  const auto& labels = state_.session->labels;
  return ScreenshotOutcome{std::move(*image), labels.saveAsTitle, labels, state_.session->session_id, action};
}

void OverlayWindow::confirm(ScreenshotAction action) {
  // The image has to be composed first, as finish_session frees the frame. If none could be made,
  // the empty outcome ends the session as a cancel.
  auto result = outcome(action);
  finish_session(std::move(result));
}

// Delivers a result but keeps the session open, with the spinner turning, until a
// RecognitionFinished command with the same session id arrives. Nothing happens without an image
// or a callback, as no such answer could then be expected.
void OverlayWindow::busy_action(ScreenshotAction action) {
  if (state_.busy) return;
  auto result = outcome(action);
  if (!result || !state_.session->callback) return;
  close_text_edit(true);
  state_.busy = true;
  state_.spinner_frame = 0;
  desktop_.set_timer(hwnd_, kSpinnerTimerId, kSpinnerPeriodMs);
  redraw();
  hand_to_callback(state_.session->callback, std::move(result));
}

void OverlayWindow::save_as() {
  auto image = compose_selection_image(state_);
  if (!image || !state_.session->save_as_handler) return;
  // Gives up the topmost place so that a dialog can appear above the overlay. The zeros are
  // ignored because of the no-move and no-size flags.
  desktop_.set_window_pos(hwnd_, kHwndNoTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate);
  const std::string title = state_.session->labels.saveAsTitle;
  // The handler may run a dialog on the main thread; this is the one place
  // the overlay thread waits for it.
  const bool saved = (*state_.session->save_as_handler)(std::move(*image), title);
  if (saved) {
    finish_session(std::nullopt);
    return;
  }
  // Not saved: the session goes on, with the overlay back above other windows and holding the
  // focus.
  place_on_top();
  redraw();
}

void OverlayWindow::cancel() { finish_session(std::nullopt); }

void OverlayWindow::place_on_top() {
  desktop_.set_window_pos(hwnd_, kHwndTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize);
  desktop_.set_foreground(hwnd_);
  desktop_.set_focus(hwnd_);
}

void OverlayWindow::capture_mouse() { mouse_captured_ = true; }
void OverlayWindow::release_mouse() { mouse_captured_ = false; }
// Only marks the picture; run_loop or a kOverlayTurn message does the painting.
void OverlayWindow::redraw() { dirty_ = true; }

Point OverlayWindow::cursor_in_window() const {
  auto at = service_.options().cursor ? service_.options().cursor() : std::optional<Point>{};
  Point screen = at.value_or(desktop_.cursor_pos());
  // If the conversion fails, the answer is a point just outside the drawing area.
  return desktop_.screen_to_client(hwnd_, screen).value_or(Point{-1, -1});
}

void OverlayWindow::open_text_edit(Point at, Point image_point, const std::string& text, std::int32_t size,
                                   std::optional<std::size_t> editing) {
  // There is one edit box at a time, so the text of an open one is kept and its box removed first.
  close_text_edit(true);
  desktop_.register_class({kEditClass, nullptr, 0});
  const Rect box{at.x, at.y, at.x + edit_box_width(text, size), at.y + edit_box_height(size)};
  // The box is laid out in window pixels but created in screen pixels: 100, 50 in a window whose
  // client area starts at 1920, 0 becomes 2020, 50.
  auto origin = desktop_.client_to_screen(hwnd_, {box.left, box.top});
  if (!origin) return;
  CreateParams params;
  params.class_name = kEditClass;
  params.title = text;
  params.style = kWsChild | kWsVisible | kWsTabStop | kEsAutoHScroll;
  params.ex_style = kWsExClientEdge;
  params.rect = {origin->x, origin->y, origin->x + box.width(), origin->y + box.height()};
  params.parent = hwnd_;
  const Hwnd edit = desktop_.create_window(params);
  if (!edit) return;
  edit_ = edit;
  // Recorded only once the control exists, so a failed creation leaves the state with no open
  // edit.
  text_edit_opened(state_, at, image_point, size, editing);
  // Focus loss keeps the text; Enter keeps it, Esc drops it; both keys stay in the box.
  const Hwnd overlay = hwnd_;
  // The new procedure needs the old one, which is known only after the swap returns, so both share
  // this slot.
  auto previous = std::make_shared<WndProc>();
  *previous = desktop_.set_window_proc(
      edit, make_wnd_proc([this, overlay, previous](Hwnd h, Msg m, WParam w, LParam l) -> LResult {
        if (m == kWmKillFocus) {
          // Posted, not called directly, because closing destroys the very window whose procedure
          // is running.
          desktop_.post_message(overlay, kCloseTextEdit, 1, 0);
        } else if (m == kWmKeyDown && (w == static_cast<WParam>(kVkReturn) || w == static_cast<WParam>(kVkEscape))) {
          desktop_.post_message(overlay, kCloseTextEdit, w == static_cast<WParam>(kVkReturn) ? 1 : 0, 0);
          return 0;
        }
        return desktop_.call_window_proc(*previous, h, m, w, l);
      }));
  const auto danger = state_.session ? state_.session->labels.dangerRgb : Rgb{220, 38, 38};
  // The entry's text size is at least 10: a size of 6 becomes 10, while 20 stays 20.
  service_.options().surface->show_entry(edit, {box, std::max(size, 10), danger[0], danger[1], danger[2]}, text);
  desktop_.set_focus(edit);
  redraw();
}

void OverlayWindow::close_text_edit(bool keep) {
  if (!state_.edit.open || !edit_) return;
  // The text is read and applied while the control and state_.edit still exist, as
  // destroy_edit_box clears both.
  const std::string typed = desktop_.window_text(edit_).value_or("");
  text_edit_closed(state_, typed, keep);
  destroy_edit_box();
  redraw();
}

void OverlayWindow::destroy_edit_box() {
  // The state and edit_ are cleared before the focus moves and the window goes, so a nested call
  // finds no box left to destroy.
  state_.edit = TextEdit{};
  if (!edit_) return;
  const Hwnd edit = std::exchange(edit_, 0);
  service_.options().surface->hide_entry();
  desktop_.set_focus(hwnd_);
  desktop_.destroy_window(edit);
}

void OverlayWindow::paint() {
  // Cleared even when there is no session to paint, or run_loop would keep sending paint messages
  // without end.
  dirty_ = false;
  if (!state_.session) return;
  auto image = paint_overlay(state_);
  if (image) service_.options().surface->present(std::move(image));
}

}  // namespace norlet::native_screenshot
