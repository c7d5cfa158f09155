#pragma once
// The small z-order probes and moves that keep the widgets just above the
// desktop icons and below the applications, yet visible after Win+D and out
// of the way of popups, flyouts and file dialogs. All of them work on native
// handles, take no lock and make no framework call, so the procedures, the
// watchdogs and the hook thread can run them many times a second.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "widgets/runtime_state.h"

namespace norlet::widgets {

inline constexpr double kCoverThreshold = 0.01;
inline constexpr int kCoverGrid = 10;
inline constexpr int kOffscreenBound = -30000;
inline constexpr int kZWalkLimit = 4000;
inline constexpr std::uint64_t kPopupYieldHoldMs = 2500;
inline constexpr std::size_t kDialogTitleUnits = 128;

struct CoverOptions {
  bool skip_own_unmaximized = false;
  bool popups_only = false;
  bool foreign_only = false;
};

// Whether other top-level windows cover at least `threshold` of the widget,
// sampled on a 10 x 10 grid; `first` gets the window over the first covered
// sample, only when the answer is true.
bool widget_cover_ratio(const WidgetRuntime& rt, platform::Hwnd widget, double threshold, CoverOptions options,
                        platform::Hwnd* first = nullptr);

std::optional<platform::Rect> window_visual_rect(const platform::Desktop& d, platform::Hwnd hwnd);
// Whether `target` is met walking up the z-order from `from` (at most 4000 steps).
bool is_above(const platform::Desktop& d, platform::Hwnd from, platform::Hwnd target);
bool off_screen(const platform::Rect& r);

bool desktop_root_above(const WidgetRuntime& rt, platform::Hwnd widget);
std::pair<bool, platform::Hwnd> find_popup_anchor(const WidgetRuntime& rt, platform::Hwnd widget);
std::pair<bool, platform::Hwnd> foreground_is_tray_overflow(const platform::Desktop& d);
bool foreground_is_desktop_shell(const platform::Desktop& d);
bool foreground_is_own_noactivate(const platform::Desktop& d);
bool foreground_keeps_day_input(const platform::Desktop& d, platform::Hwnd widget);
bool maximized_foreground_covers(const platform::Desktop& d, platform::Hwnd widget);
bool app_window_above(const platform::Desktop& d, platform::Hwnd widget);
std::pair<bool, platform::Hwnd> overlaps_active_reminder_popup(WidgetRuntime& rt, platform::Hwnd widget);
bool popup_yield_hold_active(const WidgetRuntime& rt);
// An ordinary application in front of, or right next to, the widgets (0: none given).
bool foreground_is_widget_or_shell(const platform::Desktop& d, platform::Hwnd day, platform::Hwnd month);
bool application_in_front(const platform::Desktop& d, platform::Hwnd day, platform::Hwnd month);

// Moves, all without activating, moving or sizing.
void push_window_to_bottom(platform::Desktop& d, platform::Hwnd hwnd);
void raise_topmost_noactivate(platform::Desktop& d, platform::Hwnd hwnd);
void raise_to_top_notopmost(platform::Desktop& d, platform::Hwnd hwnd);
void restore_no_activate(platform::Desktop& d, platform::Hwnd hwnd);
bool place_widget_below(platform::Desktop& d, platform::Hwnd widget, platform::Hwnd target);
bool place_below_if_above(platform::Desktop& d, platform::Hwnd widget, platform::Hwnd anchor);
bool yield_below_reminder_popup(WidgetRuntime& rt, platform::Hwnd widget);
bool yield_below_tray_overflow(WidgetRuntime& rt, platform::Hwnd widget);
// The one writer of the popup-yield hold, on the monotonic clock.
void arm_popup_yield_hold(WidgetRuntime& rt);
bool win_d_rescue_raise(WidgetRuntime& rt, platform::Hwnd widget, std::string_view view);
struct FallbackRaise {
  std::string action;
  platform::Hwnd anchor = 0;
  bool ok = false;
};
FallbackRaise popup_yield_fallback_raise(WidgetRuntime& rt, platform::Hwnd widget, bool anchor_present,
                                         platform::Hwnd anchor, std::string_view view);
void end_show_desktop_episode(WidgetRuntime& rt);
// Keeps the widget below a dialog box that overlaps it; true while one does.
bool file_dialog_z_guard(WidgetRuntime& rt, platform::Hwnd widget, std::string_view source);

}  // namespace norlet::widgets
