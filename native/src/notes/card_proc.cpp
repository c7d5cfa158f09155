/*
 * Takes over a card window's messages: a few are answered or altered here and the rest go to the
 * procedure the window had before. Installing stores that procedure in a map under a mutex, marks
 * the window with a property and starts a timer. Each tick comes back through the same procedure
 * and applies the layering rule again. The map entry lives until the window's last message,
 * kWmNcDestroy, has been passed on.
 */
#include "notes/card_proc.h"

#include <map>
#include <mutex>

#include "notes/note_card_state.h"
#include "platform/window_classes.h"
#include "platform/win_records.h"
#include "window_kit/window_helpers.h"

namespace norlet::notes {
namespace {
using namespace platform;

inline constexpr std::uint32_t kChromeBits = kWsCaption | kWsSysMenu | kWsMinimizeBox | kWsMaximizeBox;
inline constexpr WParam kSysCommandMask = 0xFFF0;
inline constexpr std::size_t kClassNameBuffer = 64;
inline constexpr std::uint32_t kStayPut = kSwpNoMove | kSwpNoSize | kSwpNoActivate;

// The procedure each card had before, by window: the property only marks
// that the card is subclassed, a procedure does not fit in its value.
std::mutex previous_mutex;
std::map<std::pair<const Desktop*, Hwnd>, WndProc> previous_procs;

WndProc previous_proc(const Desktop& d, Hwnd hwnd) {
  std::lock_guard lock(previous_mutex);
  auto it = previous_procs.find({&d, hwnd});
  return it == previous_procs.end() ? nullptr : it->second;
}

// The lookup returns a copy and drops the lock, so the earlier procedure runs unlocked and may
// cause further messages that come back through here.
LResult pass_on(Desktop& d, Hwnd hwnd, Msg msg, WParam wp, LParam lp) {
  if (!d.get_prop(hwnd, kPreviousProcProp)) return 0;
  auto prev = previous_proc(d, hwnd);
  return prev ? d.call_window_proc(prev, hwnd, msg, wp, lp) : 0;
}

// Windows caches the frame, so a style change shows only after the kSwpFrameChanged call that
// follows it.
void strip_chrome(Desktop& d, Hwnd hwnd) {
  auto style = d.style(hwnd);
  if (style & kChromeBits) d.set_style(hwnd, style & ~kChromeBits);
  d.dwm_set_attribute(hwnd, kDwmwaNcRenderingPolicy, kDwmncrpDisabled);
  d.set_window_pos(hwnd, 0, 0, 0, 0, 0, kSwpNoSize | kSwpNoMove | kSwpNoZOrder | kSwpNoActivate | kSwpFrameChanged);
}

bool desktop_has_focus(const Desktop& d, Hwnd foreground) {
  auto name = d.class_name(foreground);
  if (!name) return false;
  // Cut to 63 characters, what a 64-character buffer holds beside its terminator.
  std::string shown = name->substr(0, kClassNameBuffer - 1);
  return shown == kClassProgman || shown == kClassWorkerW;
}

}  // namespace

void apply_card_layering(Desktop& d, Hwnd card) {
  if (note_card_state().note_select_overlay_open.load()) return;
  Hwnd f = d.foreground();
  // A card in use keeps its place; sinking it here would pull it from under the user.
  if (f == card) return;
  if (f != 0 && desktop_has_focus(d, f)) {
    d.set_window_pos(card, kHwndTopmost, 0, 0, 0, 0, kStayPut);
    if (!d.is_visible(card)) d.show_window(card, kSwShowNa);
    return;
  }
  if (d.is_iconic(card) || !d.is_visible(card)) d.show_window(card, kSwShowNa);
  d.set_window_pos(card, kHwndNoTopmost, 0, 0, 0, 0, kStayPut);
  d.set_window_pos(card, kHwndBottom, 0, 0, 0, 0, kStayPut);
}

LResult card_no_minimize_proc(Desktop& d, Hwnd hwnd, Msg msg, WParam wp, LParam lp) {
  switch (msg) {
    case kWmSize:
      if (wp == kSizeMinimized) d.show_window(hwnd, kSwShowNa);
      return pass_on(d, hwnd, msg, wp, lp);
    case kWmActivate:
    case kWmSetFocus:
    case kWmDwmCompositionChanged: {
      strip_chrome(d, hwnd);
      // The chrome is stripped on both sides of the call, because the earlier procedure may bring
      // it back while handling the message.
      LResult r = pass_on(d, hwnd, msg, wp, lp);
      strip_chrome(d, hwnd);
      return r;
    }
    case kWmNcActivate:
      strip_chrome(d, hwnd);
      // Not passed on: default handling would repaint a title bar. The 1 lets the activation
      // change proceed.
      return 1;
    case kWmGetMinMaxInfo:
      if (lp == 0) break;
      reinterpret_cast<MinMaxInfo*>(lp)->min_track_size = {1, 1};
      return 0;
    case kWmWindowPosChanging:
      if (lp != 0) {
        auto* pos = reinterpret_cast<WindowPos*>(lp);
        // A hide still goes through, as a change that changes nothing.
        if (pos->flags & kSwpHideWindow) pos->flags = (pos->flags & ~kSwpHideWindow) | kSwpNoSize | kSwpNoMove;
      }
      break;
    case kWmStyleChanging:
      // The style index is negative and arrives in an unsigned wp, so it is narrowed to int before
      // the comparison.
      if (lp != 0 && static_cast<int>(static_cast<std::intptr_t>(wp)) == kGwlStyle) {
        reinterpret_cast<StyleStruct*>(lp)->new_style &= ~kChromeBits;
      }
      break;
    case kWmSysCommand:
      // Windows uses the low four bits itself: 0xF022 & 0xFFF0 gives 0xF020, still a minimize.
      if ((wp & kSysCommandMask) == kScMinimize) return 0;
      break;
    case kWmNcDestroy: {
      // Pass on first, then lock: pass_on needs the map entry and takes the same non-recursive
      // mutex.
      LResult r = pass_on(d, hwnd, msg, wp, lp);
      std::lock_guard lock(previous_mutex);
      previous_procs.erase({&d, hwnd});
      return r;
    }
    case kWmTimer:
      if (wp != kCardTimerId) break;
      apply_card_layering(d, hwnd);
      return 0;
    default:
      break;
  }
  return pass_on(d, hwnd, msg, wp, lp);
}

void install_card_no_minimize_hook(Desktop& d, Hwnd hwnd) {
  // A second install would store this procedure as its own predecessor, and pass_on would then
  // call itself without end.
  if (!d.is_window(hwnd) || d.get_prop(hwnd, kPreviousProcProp)) return;
  // The procedure holds the Desktop by reference, so the Desktop must outlive the window.
  auto proc = std::make_shared<const WndProcFn>(
      [&d](Hwnd h, Msg msg, WParam wp, LParam lp) { return card_no_minimize_proc(d, h, msg, wp, lp); });
  auto previous = d.set_window_proc(hwnd, proc);
  {
    std::lock_guard lock(previous_mutex);
    previous_procs[{&d, hwnd}] = previous;
  }
  d.set_prop(hwnd, kPreviousProcProp, 1);
  d.set_timer(hwnd, kCardTimerId, kCardTimerPeriodMs);
}

void install_card_no_minimize_hook(framework::App& app, framework::Window& window) {
  if (auto hwnd = window_kit::native_handle(app, window)) install_card_no_minimize_hook(app.desktop(), *hwnd);
}

}  // namespace norlet::notes
