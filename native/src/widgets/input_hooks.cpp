/*
 * Listens to mouse, keyboard and window events on a thread of its own and turns them into work for
 * the main thread. The hook procedures decide quickly from the runtime's atomics, and z-order
 * changes are posted as closures, with latches that keep a burst of events from queueing the same
 * work repeatedly. Win+D presses drive a small state machine whose wait phase diverts window
 * events to the restore transaction. A control object ties the thread to one application, so that
 * it has ended, or a timeout was logged, before stop returns.
 */
#include "platform/window_classes.h"
#include "widgets/input_hooks.h"

#include <chrono>

#include "widgets/box_selection.h"
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets {

using namespace platform;

namespace {

constexpr const char* kMainLoopGone = "the main loop no longer takes work";

// The Sys variants arrive when Alt is held, and count as the same key.
bool is_down(WParam msg) { return msg == kWmKeyDown || msg == kWmSysKeyDown; }
bool is_up(WParam msg) { return msg == kWmKeyUp || msg == kWmSysKeyUp; }
// The sign bit of the asynchronous key state means the key is down now.
bool win_key_down(const Desktop& d) { return d.async_key_state(kVkLWin) < 0 || d.async_key_state(kVkRWin) < 0; }

// Queues a closure behind its latch: the latch is taken back when nothing
// was queued, so the next event can try again.
void dispatch_latched(WidgetRuntime& rt, std::atomic<bool>& latch, std::function<void(framework::App&)> fn,
                      const std::string& failure_prefix) {
  switch (dispatch_to_main(rt, std::move(fn))) {
    case Dispatch::Queued: return;
    // Having no application is not logged, unlike a main loop that refuses the work.
    case Dispatch::NoApp: latch.store(false); return;
    case Dispatch::Failed:
      latch.store(false);
      rt.debug(failure_prefix + kMainLoopGone);
      return;
  }
}

void route_click(WidgetRuntime& rt, Point p) {
  auto& d = rt.desktop;
  if (rt.win_d_wait_restore.load()) rt.reset_win_d_machine();  // a click ends the restore episode
  Hwnd under = d.window_from_point(p);
  Hwnd root = under ? d.ancestor(under, kGaRoot) : 0;
  Hwnd day = rt.day_hwnd.load();
  if (root && root == day) {
    // The latch is taken last, so a click on a hidden day does not leave it set with nothing
    // queued to clear it.
    if (!rt.day_user_hidden.load() && !rt.widget_click_summon_latch.exchange(true)) {
      dispatch_latched(rt, rt.widget_click_summon_latch, [](framework::App& app) { widget_click_summon(app); },
                       "[widget-click] failed to dispatch conditional desktop-day elevation: ");
    }
    return;
  }
  // A click with no root window, or while the day is not promoted, queues nothing.
  if (root && rt.day_elevated.load() && !rt.day_user_hidden.load() && !rt.external_click_yield_latch.exchange(true)) {
    dispatch_latched(rt, rt.external_click_yield_latch,
                     [root](framework::App& app) { external_click_yield(app, root); },
                     "[widget-click-yield] failed to dispatch desktop-day yield: ");
  }
}

// Follows a pair of presses. With an app in front and the day promoted, the first press arms the
// machine. At the second press the desktop is in front, so arming turns into waiting for the app
// to return. Other combinations reset it.
void run_win_d_machine(WidgetRuntime& rt) {
  auto& d = rt.desktop;
  bool promoted = rt.day_elevated.load();
  bool armed = rt.win_d_first_press.load();
  Hwnd day = rt.day_hwnd.load();
  // The desktop's class in front is enough by itself. A missing foreground, or the desktop lying
  // above the day, counts only after a first press, since either can occur without Win+D.
  bool desktop_in_front = foreground_is_shell_or_taskbar(d) || (armed && !d.foreground()) ||
                          (armed && day && desktop_root_above(rt, day));
  if (desktop_in_front) {
    if (promoted && armed) {
      rt.win_d_first_press.store(false);
      rt.win_d_wait_restore.store(true);
      // 0 lets the restore transaction take the first application it accepts as its target.
      rt.win_d_restore_target.store(0);
      rt.debug("[win-d-app-state] second press -> wait for restored application foreground");
    } else {
      rt.reset_win_d_machine();
    }
    return;
  }
  if (!promoted) {
    rt.reset_win_d_machine();
    return;
  }
  rt.win_d_first_press.store(true);
  rt.win_d_wait_restore.store(false);
  rt.win_d_restore_target.store(0);
  rt.debug("[win-d-app-state] first press -> allow hide and arm z-order restore");
}

const char* event_name(std::uint32_t event) {
  if (event == kEventSystemForeground) return "foreground";
  if (event == kEventSystemMinimizeEnd) return "minimize-end";
  return "reorder";
}

bool is_object_event(std::uint32_t event) {
  // The range runs over destroy, show and hide, which have consecutive numbers; reorder lies
  // outside it.
  return (event >= kEventObjectDestroy && event <= kEventObjectHide) || event == kEventObjectReorder;
}

void schedule_lifecycle_reconcile(WidgetRuntime& rt) {
  // The flag is shared with foreground events, so at most one reconcile of either kind waits in
  // the queue.
  if (rt.reconcile_pending.exchange(true)) return;
  if (dispatch_to_main(rt, [](framework::App& app) { lifecycle_reconcile(app); }) != Dispatch::Queued) {
    rt.reconcile_pending.store(false);
    rt.debug(std::string("[widget-z-reconcile] dispatch failed reason=window-lifecycle error=") + kMainLoopGone);
  }
}

}  // namespace

// The work is queued, not run here. A caller that set a latch must clear it on any result but
// Queued, because the closure that would do so never runs.
Dispatch dispatch_to_main(WidgetRuntime& rt, std::function<void(framework::App&)> fn) {
  framework::App* app = rt.app();
  if (!app) return Dispatch::NoApp;
  return app->post_main([app, fn = std::move(fn)] { fn(*app); }) ? Dispatch::Queued : Dispatch::Failed;
}

bool foreground_is_shell_or_taskbar(const Desktop& d) {
  Hwnd fg = d.foreground();
  // With no foreground window, or an unreadable class, the answer is false; the Win+D machine
  // handles the missing foreground itself.
  if (!fg) return false;
  auto cls = read_class(d, fg);
  if (!cls) return false;
  return *cls == kClassSecondaryTray || *cls == kClassListView || *cls == kClassTray || *cls == kClassProgman ||
         *cls == kClassWorkerW;
}

LResult widget_mouse_hook(WidgetRuntime& rt, int code, WParam msg, LParam info) {
  auto& d = rt.desktop;
  // A negative code must be passed on unprocessed by the rules for Windows hooks; without a record
  // there is nothing to read.
  if (code < 0 || !info) return d.call_next_hook(0, code, msg, info);
  const auto& ev = *record_of<MouseLlInfo>(info);
  switch (msg) {
    case kWmMouseMove: marquee_track(rt, ev.pt); break;
    case kWmLButtonUp:
      if (button_up_swallowed(rt, ev.pt)) return 1;
      break;
    case kWmLButtonDown:
      // Routing comes before the swallow test, so a click that the box selection keeps for itself
      // can still summon the day or make it yield.
      route_click(rt, ev.pt);
      if (button_down_swallowed(rt, ev.pt, ev.time)) return 1;
      break;
    default: break;
  }
  return d.call_next_hook(0, code, msg, info);
}

LResult widget_keyboard_hook(WidgetRuntime& rt, int code, WParam msg, LParam info) {
  auto& d = rt.desktop;
  if (code < 0 || !info) return d.call_next_hook(0, code, msg, info);
  int vk = static_cast<int>(record_of<KbdLlInfo>(info)->vk_code);
  bool down = is_down(msg);
  bool win_d = vk == 'D' && win_key_down(d);
  // Any other key pressed during the wait ends the restore episode, as a click does.
  if (down && !win_d && rt.win_d_wait_restore.load()) rt.reset_win_d_machine();
  // Releasing D frees the chord even if Win is still held, so Win down, D, D counts as two
  // presses.
  if (is_up(msg) && vk == 'D') rt.win_key_chord_latch.store(false);
  // Auto-repeat of a held Win+D is one press.
  if (down && win_d && !rt.win_key_chord_latch.exchange(true)) run_win_d_machine(rt);
  // The flag is tested first, so keys go to the selection handler only while a note selection
  // exists.
  if (down && rt.note_selection_present.load() && selection_key_swallowed(rt, vk)) return 1;
  return d.call_next_hook(0, code, msg, info);
}

void widget_win_event_hook(WidgetRuntime& rt, std::uint32_t event, Hwnd hwnd) {
  bool fg_event = event == kEventSystemForeground || event == kEventSystemMinimizeEnd;
  if (!hwnd || (!fg_event && !is_object_event(event))) return;
  // Events from the widgets themselves are dropped; otherwise their own restacking would bring on
  // another reconcile.
  if (hwnd == rt.day_hwnd.load() || hwnd == rt.month_embedded_hwnd.load()) return;
  if (rt.win_d_wait_restore.load()) {
    // A window restored in the background does not show that the user's application is back.
    if (event == kEventSystemMinimizeEnd && hwnd != rt.desktop.foreground()) return;
    rt.debug(std::string("[win-d-app-state] terminal restore event=") + event_name(event) +
             " hwnd=" + std::to_string(hwnd));
    // The wait is read again because another thread may have ended it since. The latch lets one
    // transaction run at a time.
    if (rt.win_d_wait_restore.load() && !rt.win_d_terminal_seen.exchange(true)) {
      dispatch_latched(rt, rt.win_d_terminal_seen, [](framework::App& app) { win_d_restore_transaction(app); },
                       "[win-d-app-state] failed to dispatch z-order restore: ");
    }
    // During the wait no ordinary reconcile is queued, so it cannot compete with the restore.
    return;
  }
  if (!rt.app()) return;
  if (!fg_event) {
    schedule_lifecycle_reconcile(rt);
    return;
  }
  if (rt.reconcile_pending.exchange(true)) return;
  if (dispatch_to_main(rt, [hwnd](framework::App& app) { foreground_reconcile(app, hwnd); }) != Dispatch::Queued) {
    rt.reconcile_pending.store(false);
    rt.debug(std::string("[widget-z-reconcile] foreground dispatch failed reason=foreground-event error=") +
             kMainLoopGone);
  }
}

// The hooks are installed on the thread that runs the message loop below, because Windows delivers
// their calls through that thread's messages.
void widget_hook_thread(WidgetRuntime& rt) {
  auto& d = rt.desktop;
  HHook mouse = d.set_windows_hook(kWhMouseLl, [&rt](int c, WParam w, LParam l) { return widget_mouse_hook(rt, c, w, l); });
  // Without the mouse hook the thread gives up before installing anything else. A missing keyboard
  // or event hook is only logged and the rest keep working.
  if (!mouse) {
    rt.err("[marquee] mouse hook install failed");
    return;
  }
  HHook keys =
      d.set_windows_hook(kWhKeyboardLl, [&rt](int c, WParam w, LParam l) { return widget_keyboard_hook(rt, c, w, l); });
  if (!keys) rt.err("[marquee] keyboard hook install failed");
  auto proc = [&rt](HWinEventHook, std::uint32_t event, Hwnd h, std::int32_t, std::int32_t, std::uint32_t,
                    std::uint32_t) { widget_win_event_hook(rt, event, h); };
  HWinEventHook fg = d.set_win_event_hook(kEventSystemForeground, kEventSystemForeground, proc);
  HWinEventHook min_end = d.set_win_event_hook(kEventSystemMinimizeEnd, kEventSystemMinimizeEnd, proc);
  HWinEventHook reorder = d.set_win_event_hook(kEventObjectReorder, kEventObjectReorder, proc);
  HWinEventHook lifecycle = d.set_win_event_hook(kEventObjectDestroy, kEventObjectHide, proc);
  if (!fg || !min_end || !reorder || !lifecycle) {
    auto yes = [](HWinEventHook h) { return h ? "true" : "false"; };
    rt.err(std::string("[marquee] Win+D/z-order event hook install incomplete foreground=") + yes(fg) +
           " minimize_end=" + yes(min_end) + " reorder=" + yes(reorder) + " object_lifecycle=" + yes(lifecycle));
  }
  rt.err("[marquee] desktop box-select + Win+D restore hooks installed");
  Message m;
  while (d.get_message(m)) d.dispatch_message(m);
  // Nothing may call into the application once it is gone.
  for (auto h : {fg, min_end, reorder, lifecycle})
    if (h) d.unhook_win_event(h);
  if (keys) d.unhook_windows_hook(keys);
  d.unhook_windows_hook(mouse);
}

// One control for the whole process, created on first use.
HookThreadControl& hook_thread_control() {
  static HookThreadControl control;
  return control;
}

void HookThreadControl::serve(framework::App* app) {
  std::lock_guard lock(mutex_);
  served_ = app;
}

// A null app means whichever one is being served. The call blocks until the message loop ends, and
// returns at once if another run is active.
void HookThreadControl::run(framework::App* app) {
  WidgetRuntime* rt = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!app) app = served_;
    // While this lock is held the application cannot finish its teardown.
    if (!app || app != served_ || running_for_) return;
    running_for_ = app;
    // Recorded under the lock along with running_for_, so stop never sees a running application
    // without its thread.
    thread_ = current_thread_id();
    rt = &widget_runtime(*app);
  }
  // Runs without the lock, which stop needs in order to post the quit message.
  widget_hook_thread(*rt);
  {
    std::lock_guard lock(mutex_);
    running_for_ = nullptr;
    thread_ = 0;
  }
  done_.notify_all();
}

void HookThreadControl::stop(framework::App* app) {
  std::unique_lock lock(mutex_);
  // Cleared first, so a run that has not started yet finds no application and returns.
  if (served_ == app) served_ = nullptr;
  // Nothing to wait for when the thread serves another application or is not running.
  if (!app || running_for_ != app) return;
  app->desktop().post_thread_message(thread_, kWmQuit, 0, 0);
  // The wait releases the mutex, which run needs to clear running_for_. The test on that field
  // covers early wakeups, and after kHookStopWaitMs the failure is logged and stop returns anyway.
  if (!done_.wait_for(lock, std::chrono::milliseconds(kHookStopWaitMs), [&] { return running_for_ != app; })) {
    widget_runtime(*app).err("[marquee] hook thread did not end with the application");
  }
}

}  // namespace norlet::widgets
