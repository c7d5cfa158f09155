#pragma once
// The state the desktop widgets share with their window procedures, their
// watchdogs, the input-hook thread, the widget commands and the neighbours
// that reach into them (tray, screenshot tool, reminder popup, desktop cards).
// One object per application; each value keeps its own atomicity or lock,
// and no code holds two of these locks at once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/app.h"
#include "core/neighbours.h"
#include "platform/desktop.h"
#include "widgets/z_state.h"
#include "window_kit/app_threads.h"
#include "core/window_labels.h"

namespace norlet::widgets {

// A small record behind its own mutex, held only for the copy in or out.
template <class T>
class Locked {
 public:
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // Stores a new value and hands back the old one.
  T exchange(T value) {
    std::lock_guard lock(mutex_);
    std::swap(value_, value);
    return value;
  }
  T take() { return exchange(T{}); }
  // Runs fn on the value while the lock is held; its answer is handed back.
  template <class Fn>
  auto update(Fn fn) {
    std::lock_guard lock(mutex_);
    return fn(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

using Position = std::pair<std::int32_t, std::int32_t>;

struct MarqueeRecord {
  std::int32_t start_x = 0, start_y = 0;
  bool moved = false;
};
struct IconClick {
  std::uint32_t time = 0;
  std::int32_t x = 0, y = 0;
  bool valid = false;
};
struct IconDoubleClickPending {
  std::uint32_t pending = 0;
  std::int32_t x = 0, y = 0;
};

// Where the widget code writes its diagnostics. Tests collect them.
struct LogSinks {
  std::function<void(std::string_view)> debug;   // the debug log file
  std::function<void(std::string_view)> stderr;  // "[tag] message" lines
};
LogSinks default_log_sinks();

struct WidgetRuntime {
  // `flags` are the flags the shell reads; the widget names below are the
  // same variables, not copies.
  WidgetRuntime(platform::Desktop& desktop, WidgetFlags& flags, LogSinks sinks = default_log_sinks());
  ~WidgetRuntime();
  WidgetRuntime(const WidgetRuntime&) = delete;
  WidgetRuntime& operator=(const WidgetRuntime&) = delete;

  platform::Desktop& desktop;
  LogSinks sinks;
  void debug(std::string_view line) const;
  void err(std::string_view line) const;

  // Stored once by the setup step; the paths that need it skip until then.
  std::atomic<framework::App*> app_handle{nullptr};

  // Window handles and the saved procedure.
  std::atomic<platform::Hwnd> day_hwnd{0};
  std::atomic<platform::WndProc> day_prev_wndproc{nullptr};
  std::atomic<platform::Hwnd> month_embedded_hwnd{0};
  std::atomic<platform::Hwnd>& month_follower_hwnd;
  std::atomic<platform::Hwnd> habit_workbench_hwnd{0};
  std::atomic<platform::Hwnd> active_reminder_popup_hwnd{0};

  // Day widget.
  std::atomic<bool>& day_elevated;
  std::atomic<bool> day_resident_mode{false};
  std::atomic<bool>& day_user_hidden;
  std::atomic<bool> day_input_active{false};
  std::atomic<bool> day_had_show_desktop{false};
  std::atomic<bool> day_had_explicit_rescue{false};
  std::atomic<bool> day_last_hidden_state{false};
  std::atomic<bool> day_fg_external_logged{false};
  std::atomic<bool> day_sink_rescue_logged{false};
  std::atomic<bool> day_popup_yield_active{false};
  std::atomic<bool> day_tray_overflow_yield{false};
  // Monotonic clock milliseconds: a wall clock set back must not stretch the hold.
  std::atomic<std::uint64_t> popup_yield_until_ms{0};
  Locked<std::optional<Position>> day_saved_pos;
  Locked<std::optional<Position>> day_last_moved_pos;
  std::atomic<bool> day_timer_first_tick{true};
  std::atomic<platform::Hwnd> day_file_dialog{0};
  std::atomic<bool> day_file_dialog_violation{false};

  // Month widget.
  std::atomic<bool>& month_elevated;
  std::atomic<bool>& month_embedded;
  std::atomic<bool> month_resident_mode{false};
  std::atomic<bool> month_topmost_mode{false};
  std::atomic<bool> month_maximized{false};
  Locked<std::optional<platform::Rect>> month_restore_rect;
  std::atomic<bool> month_input_active{false};
  std::atomic<bool>& month_hidden;
  std::atomic<bool> month_view_closed{false};
  std::atomic<bool> month_follows_day{false};
  std::atomic<bool> month_had_show_desktop{false};
  std::atomic<bool> month_once_logged{false};
  std::atomic<std::uint64_t> month_chrome_log_count{0};
  std::atomic<std::uint64_t> month_timer_ticks{0};
  std::atomic<bool> month_timer_first_tick{true};
  std::atomic<std::uint64_t> month_header_grace_ticks{0};
  std::atomic<platform::Hwnd> month_file_dialog{0};
  std::atomic<bool> month_file_dialog_violation{false};
  std::atomic<bool> month_overlap_locked{false};
  Locked<std::vector<platform::Rect>> month_icon_rects;
  std::atomic<std::uint64_t> month_menu_generation{0};

  // Companions.
  Locked<std::optional<std::string>> habit_workbench_owner;

  // Shared z-order, popup and hook state.
  WidgetZStates widget_z_states;
  std::atomic<std::uint64_t> last_styled_widget_hwnd{0};
  std::atomic<platform::Hwnd> reconcile_last_foreground{0};
  std::atomic<bool> reconcile_pending{false};
  std::atomic<bool> native_file_dialog_active{false};
  // The screen capture's own flag: set while a capture has the day widget put away.
  std::atomic<bool>& screenshot_suspension_active;
  std::atomic<bool> anniv_drag_active{false};
  std::atomic<bool> marquee_tracking{false};
  Locked<MarqueeRecord> marquee_state;
  std::atomic<bool> note_selection_present{false};
  Locked<std::vector<std::string>> note_selection_ids;
  std::atomic<bool> win_key_chord_latch{false};
  std::atomic<bool> win_d_first_press{false};
  std::atomic<bool> win_d_wait_restore{false};
  std::atomic<bool> win_d_terminal_seen{false};
  std::atomic<platform::Hwnd> win_d_restore_target{0};
  std::atomic<bool> external_click_yield_latch{false};
  std::atomic<bool> widget_click_summon_latch{false};
  Locked<IconClick> month_icon_last_click;
  Locked<IconDoubleClickPending> month_icon_dblclick_pending;

  // The day widget's window procedure, one object for every build of the window.
  const platform::WndProc day_proc;
  // The month widget's, and the procedure it replaced on the current window.
  const platform::WndProc month_proc;
  std::atomic<platform::WndProc> month_prev_wndproc{nullptr};

  // The widgets' own threads (watchdog, retries): they sleep on the desktop
  // clock and are joined when the application goes.
  window_kit::AppThreads threads;

  // The application handle, when the setup step has stored it.
  framework::App* app() const { return app_handle.load(); }
  // Clears the Win+D machine: no press seen, nothing to restore.
  void reset_win_d_machine();
};

// The application's runtime, created on first use.
WidgetRuntime& widget_runtime(framework::App& app);
// Ends the widgets' threads; the application calls it on its way out.
void stop_widget_threads(framework::App& app);

}  // namespace norlet::widgets
