/*
 * Puts a procedure in front of a card window's own one. Messages reach anniv_card_proc first,
 * which alters or swallows a few and hands the others to the saved procedure through pass_on. The
 * saved procedures sit in one map under a mutex, from installation until the window's last
 * message. A timer message drives layer_tick, which sets the card's place in the window order.
 */
#include "planners/anniv_card_proc.h"

#include <map>
#include <mutex>

#include "core/neighbours.h"
#include "planners/planner_state.h"

namespace norlet::planners {
namespace {
using namespace platform;

// With these flags a set_window_pos call changes the window order only.
inline constexpr std::uint32_t kStayPut = kSwpNoActivate | kSwpNoMove | kSwpNoSize;
// The system uses the low four bits of the command value itself, so they are cleared before
// comparing.
inline constexpr WParam kSysCommandMask = 0xFFF0;

// The procedure each card had before, by window: the property marks the card
// as subclassed, a procedure does not fit in its value.
std::mutex previous_mutex;
std::map<std::pair<const Desktop*, Hwnd>, WndProc> previous_procs;

// The lock covers only the lookup. The previous procedure can send messages that come back here,
// and taking the same mutex again would deadlock.
LResult pass_on(Desktop& d, Hwnd hwnd, Msg msg, WParam wp, LParam lp) {
  if (!d.get_prop(hwnd, kAnnivOldProcProp)) return 0;
  WndProc prev;
  {
    std::lock_guard lock(previous_mutex);
    auto it = previous_procs.find({&d, hwnd});
    if (it != previous_procs.end()) prev = it->second;
  }
  return prev ? d.call_window_proc(prev, hwnd, msg, wp, lp) : 0;
}

// A cloaked window still counts as visible to the system although nothing of it is on screen. An
// attribute that cannot be read counts as not cloaked.
bool cloaked(const Desktop& d, Hwnd hwnd) {
  auto v = d.dwm_get_attribute(hwnd, kDwmwaCloaked);
  return v && *v != 0;
}

void layer_tick(framework::App& app, Hwnd hwnd) {
  auto& d = app.desktop();
  bool iconic = d.is_iconic(hwnd);
  if (!iconic && d.is_visible(hwnd) && !cloaked(d, hwnd)) {
    // During a drag the window order is left alone.
    if (planner_state(app).anniv_drag_active()) return;
    auto widgets = neighbours::desktop_widgets();
    if (widgets->widget_cover_ratio(app, hwnd, kAnnivCoverThreshold)) {
      widgets->push_window_to_bottom(app, hwnd);
    } else {
      widgets->raise_topmost_noactivate(app, hwnd);
    }
    return;
  }
  if (iconic) d.show_window(hwnd, kSwRestore);
  d.set_window_pos(hwnd, kHwndTopmost, 0, 0, 0, 0, kStayPut);
  // Asked afresh, because the restore above may already have shown the card.
  if (!d.is_visible(hwnd)) d.show_window(hwnd, kSwShowNa);
}

}  // namespace

LResult anniv_card_proc(framework::App& app, Hwnd hwnd, Msg msg, WParam wp, LParam lp) {
  auto& d = app.desktop();
  switch (msg) {
    case kWmSize:
      if (wp == kSizeMinimized) {
        d.set_window_pos(hwnd, kHwndTopmost, 0, 0, 0, 0, kStayPut);
        if (!d.is_visible(hwnd)) d.show_window(hwnd, kSwShowNa);
      }
      break;
    case kWmWindowPosChanging:
      // The structure behind lp is what the system goes on to apply, so editing its flags in place
      // changes the outcome.
      if (lp != 0) {
        auto* pos = reinterpret_cast<WindowPos*>(lp);
        // A hide goes through as a change that changes nothing.
        if (pos->flags & kSwpHideWindow) pos->flags = (pos->flags & ~kSwpHideWindow) | kSwpNoMove | kSwpNoSize;
      }
      break;
    case kWmSysCommand:
      if ((wp & kSysCommandMask) == kScMinimize) return 0;
      break;
    case kWmTimer:
      if (wp != kAnnivCardTimerId) break;
      layer_tick(app, hwnd);
      return 0;
    case kWmNcDestroy: {
      // Passed on before the erase, since pass_on needs the entry. The erase keeps a later window
      // with the same handle from finding it.
      LResult r = pass_on(d, hwnd, msg, wp, lp);
      std::lock_guard lock(previous_mutex);
      previous_procs.erase({&d, hwnd});
      return r;
    }
    default:
      break;
  }
  return pass_on(d, hwnd, msg, wp, lp);
}

bool install_anniv_card_proc(framework::App& app, Hwnd hwnd) {
  auto& d = app.desktop();
  // A second installation would save this procedure as its own predecessor, and pass_on would then
  // call itself without end.
  if (!d.is_window(hwnd) || d.get_prop(hwnd, kAnnivOldProcProp)) return false;
  // Holds the app by reference, so the app must outlive the window's messages.
  auto proc = std::make_shared<const WndProcFn>(
      [&app](Hwnd h, Msg msg, WParam wp, LParam lp) { return anniv_card_proc(app, h, msg, wp, lp); });
  auto previous = d.set_window_proc(hwnd, proc);
  {
    std::lock_guard lock(previous_mutex);
    previous_procs[{&d, hwnd}] = previous;
  }
  d.set_prop(hwnd, kAnnivOldProcProp, 1);
  d.set_timer(hwnd, kAnnivCardTimerId, kAnnivCardTimerMs);
  return true;
}

}  // namespace norlet::planners
