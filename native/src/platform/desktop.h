#pragma once
// In-process model of the desktop window manager: windows with classes,
// styles, owners and children, a z-order list with a topmost band, show
// states, window procedures with messages and timers, input hooks, compositor
// attributes, regions, monitors and processes. Framework windows are model
// windows; real backends render the model's state.
//
// One internal lock guards the model. It is never held while a window
// procedure, a hook or the observer runs, so those may call back freely.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/win_constants.h"
#include "platform/win_records.h"

namespace norlet::platform {

using WndProcFn = std::function<LResult(Hwnd, Msg, WParam, LParam)>;
// Procedures are compared by identity, the way callers compare addresses.
using WndProc = std::shared_ptr<const WndProcFn>;
WndProc make_wnd_proc(WndProcFn fn);

using HookProc = std::function<LResult(int code, WParam, LParam)>;
using HHook = std::uint64_t;
using HWinEventHook = std::uint64_t;
using WinEventProc = std::function<void(HWinEventHook, std::uint32_t event, Hwnd, std::int32_t object,
                                        std::int32_t child, std::uint32_t thread, std::uint32_t time)>;
using Hrgn = std::uint64_t;
using ProcessHandle = std::uint64_t;

struct WndClass {
  std::string name;
  WndProc proc;  // null: the default procedure
  std::uint32_t style = 0;
};

struct CreateParams {
  std::string class_name;
  std::string title;
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  Rect rect{};  // screen coordinates, also for children
  Hwnd owner = 0;
  Hwnd parent = 0;
  std::uint32_t process_id = 0;  // 0: this process
  std::uint32_t thread_id = 0;   // 0: the calling thread
  LParam create_param = 0;
};

struct WindowState {
  Hwnd hwnd = 0;
  std::string class_name;
  std::string title;
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  Rect rect{};
  Rect client{};  // client area in screen coordinates
  Hwnd owner = 0;
  Hwnd parent = 0;
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;
  bool cloaked = false;
  std::uint32_t cloak_reason = 0;
  std::map<std::string, std::intptr_t> props;
};

struct Region {
  enum class Kind { Rect, RoundRect, Ellipse };
  Kind kind = Kind::Rect;
  Rect bounds;
  int ellipse_w = 0, ellipse_h = 0;
  bool contains(Point p) const;  // window coordinates
};

struct Monitor {
  Rect rect;
  Rect work;
  double scale = 1.0;
  bool primary = false;
};
using Hmonitor = std::uint64_t;  // index + 1; 0 is none

// Observer of state changes, used by backends to render the model.
using DesktopObserver = std::function<void(Hwnd)>;

// Stable small id of the calling thread, as the window manager numbers threads.
std::uint32_t current_thread_id();

class Desktop {
 public:
  explicit Desktop(std::shared_ptr<Clock> clock = real_clock());
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  std::uint32_t own_process_id() const { return own_pid_; }
  Clock& clock() const { return *clock_; }
  std::shared_ptr<Clock> clock_ptr() const;
  void set_clock(std::shared_ptr<Clock> clock);

  // Classes and windows.
  bool register_class(const WndClass& cls);
  std::uint32_t class_style(const std::string& name) const;
  Hwnd create_window(const CreateParams& params);
  bool destroy_window(Hwnd hwnd);
  bool is_window(Hwnd hwnd) const;
  std::optional<WindowState> state(Hwnd hwnd) const;
  std::optional<std::string> class_name(Hwnd hwnd) const;
  std::optional<std::string> window_text(Hwnd hwnd) const;
  bool set_title(Hwnd hwnd, const std::string& title);
  // (thread id, process id); zeros for no window.
  std::pair<std::uint32_t, std::uint32_t> window_thread_process_id(Hwnd hwnd) const;

  // Relations.
  Hwnd parent(Hwnd hwnd) const;
  // Moves a child under another parent (0: makes it a top-level window at
  // the top of the normal band).
  bool set_parent(Hwnd hwnd, Hwnd new_parent);
  Hwnd ancestor(Hwnd hwnd, int kind) const;
  Hwnd get_window(Hwnd hwnd, int relation) const;
  std::vector<Hwnd> children(Hwnd hwnd) const;  // top of the sibling order first
  Hwnd find_window(const std::string& class_name, const std::optional<std::string>& title = std::nullopt) const;
  Hwnd find_window_ex(Hwnd parent, Hwnd child_after, const std::string& class_name,
                      const std::optional<std::string>& title = std::nullopt) const;

  // Show state and geometry.
  bool show_window(Hwnd hwnd, int cmd);  // true when the window exists
  bool set_window_pos(Hwnd hwnd, Hwnd insert_after, int x, int y, int cx, int cy, std::uint32_t flags);
  bool is_visible(Hwnd hwnd) const;  // the window and all its parents
  bool is_iconic(Hwnd hwnd) const;
  bool is_zoomed(Hwnd hwnd) const;
  std::optional<Rect> window_rect(Hwnd hwnd) const;
  std::optional<Rect> client_rect(Hwnd hwnd) const;  // origin 0, 0
  std::optional<Point> client_to_screen(Hwnd hwnd, Point p) const;
  std::optional<Point> screen_to_client(Hwnd hwnd, Point p) const;
  // Maps from one window's client coordinates to another's; 0 is the screen.
  std::optional<Point> map_window_points(Hwnd from, Hwnd to, Point p) const;
  bool redraw_window(Hwnd hwnd, std::uint32_t flags);
  int redraw_count(Hwnd hwnd) const;

  // Styles. Changes go through WM_STYLECHANGING, which may rewrite the value.
  // The topmost bit belongs to the z-order and is not changed here.
  std::uint32_t style(Hwnd hwnd) const;
  std::uint32_t ex_style(Hwnd hwnd) const;
  bool set_style(Hwnd hwnd, std::uint32_t style);
  bool set_ex_style(Hwnd hwnd, std::uint32_t ex_style);

  // GWLP_USERDATA: a pointer-sized value a window procedure keeps per window.
  std::intptr_t user_data(Hwnd hwnd) const;
  std::intptr_t set_user_data(Hwnd hwnd, std::intptr_t value);  // the previous value

  bool set_prop(Hwnd hwnd, const std::string& name, std::intptr_t value);
  std::optional<std::intptr_t> get_prop(Hwnd hwnd, const std::string& name) const;
  bool remove_prop(Hwnd hwnd, const std::string& name);

  // Z-order: top-level windows, top of the z-order first (topmost band first).
  std::vector<Hwnd> z_order() const;
  std::vector<Hwnd> enum_top_level() const { return z_order(); }
  // Snapshot of every top-level window's state in z-order, taken under one lock.
  std::vector<WindowState> top_level_snapshot() const;
  Hwnd next_window(Hwnd hwnd) const { return get_window(hwnd, kGwHwndNext); }
  Hwnd prev_window(Hwnd hwnd) const { return get_window(hwnd, kGwHwndPrev); }
  // The deepest visible, enabled window under the point (children included),
  // honouring regions and skipping click-through layered windows.
  Hwnd window_from_point(Point p) const;

  // Activation.
  Hwnd foreground() const;
  bool set_foreground(Hwnd hwnd);
  Hwnd active_window() const;
  Hwnd set_active_window(Hwnd hwnd);  // the previous active window
  Hwnd focus() const;
  Hwnd set_focus(Hwnd hwnd);  // the previous focus window

  // A program's own request for the foreground (SetForegroundWindow). The
  // foreground lock refuses it while another process's window is in front,
  // unless that process allowed it or the calling thread's input is attached
  // to the foreground window's thread. set_foreground above is the window
  // manager's own activation (clicks, shows) and knows no lock.
  bool set_foreground_window(Hwnd hwnd);
  // Lets `pid` (kAsfwAny: every process) take the foreground; only the
  // process that owns the foreground window may grant it.
  bool allow_set_foreground_window(std::uint32_t pid);
  bool attach_thread_input(std::uint32_t thread, std::uint32_t to_thread, bool attach);
  bool input_attached(std::uint32_t thread, std::uint32_t to_thread) const;

  // Window procedures and messages. Sent messages run on the caller's thread;
  // posted messages wait in the queue of the window's thread.
  WndProc window_proc(Hwnd hwnd) const;
  WndProc set_window_proc(Hwnd hwnd, WndProc proc);  // the previous procedure
  LResult call_window_proc(const WndProc& proc, Hwnd hwnd, Msg msg, WParam wp, LParam lp);
  LResult def_window_proc(Hwnd hwnd, Msg msg, WParam wp, LParam lp);
  LResult send_message(Hwnd hwnd, Msg msg, WParam wp, LParam lp);
  bool post_message(Hwnd hwnd, Msg msg, WParam wp, LParam lp);
  bool post_thread_message(std::uint32_t thread_id, Msg msg, WParam wp, LParam lp);
  void post_quit_message(int exit_code);
  // Blocks until a message for the calling thread arrives; false on WM_QUIT.
  // Hook calls and window events for the thread run inside, as they do on
  // the system's message loop.
  bool get_message(Message& out);
  bool peek_message(Message& out, bool remove = true);
  LResult dispatch_message(const Message& msg);
  // Runs due timers, hook calls, window events and posted messages of a
  // thread without blocking; returns how many were handled.
  int pump(std::uint32_t thread_id = current_thread_id());
  std::vector<Message> pending_messages(std::uint32_t thread_id) const;
  // For an outside event loop that drives a thread's queue with pump(): it is
  // told when something is queued for a thread and asks when the next timer
  // of a thread is due (clock milliseconds).
  void set_queue_listener(std::function<void(std::uint32_t thread_id)> listener);
  std::optional<std::uint64_t> next_timer_due(std::uint32_t thread_id) const;

  // Timers deliver WM_TIMER through the owning thread's queue, at most one
  // pending per timer, and take their time from the clock.
  std::uintptr_t set_timer(Hwnd hwnd, std::uintptr_t id, std::uint32_t period_ms);
  bool kill_timer(Hwnd hwnd, std::uintptr_t id);
  bool has_timer(Hwnd hwnd, std::uintptr_t id) const;

  // Hooks. Low-level hooks run on the installing thread; calls from other
  // threads wait for that thread's message loop.
  HHook set_windows_hook(int kind, HookProc proc);
  bool unhook_windows_hook(HHook hook);
  LResult call_next_hook(HHook hook, int code, WParam wp, LParam lp);
  // Runs the chain of a low-level hook kind; nonzero means swallowed.
  LResult run_low_level_hooks(int kind, WParam wp, LParam lp);
  HWinEventHook set_win_event_hook(std::uint32_t event_min, std::uint32_t event_max, WinEventProc proc,
                                   std::uint32_t flags = kWinEventOutOfContext);
  bool unhook_win_event(HWinEventHook hook);
  void notify_win_event(std::uint32_t event, Hwnd hwnd);
  void set_low_level_hook_timeout_ms(std::uint32_t ms);
  // Installing fails while this is set (tests of the failure paths).
  void fail_hook_installs(int kind_or_event, bool fail);

  // Input state.
  Point cursor_pos() const;
  void set_cursor_pos(Point p);
  std::int16_t async_key_state(int vk) const;  // high bit: down now
  void set_key_down(int vk, bool down);
  std::uint32_t double_click_time() const { return 500; }
  int system_metric(int index) const;
  // Hot keys deliver WM_HOTKEY to their window.
  bool register_hot_key(Hwnd hwnd, int id, std::uint32_t modifiers, int vk);
  bool unregister_hot_key(Hwnd hwnd, int id);
  // Finds the hot key for a press; (window, id) or nothing.
  std::optional<std::pair<Hwnd, int>> hot_key_for(std::uint32_t modifiers, int vk) const;

  // Compositor. Every call answers an HRESULT that a test can set per attribute.
  HResult dwm_set_attribute(Hwnd hwnd, std::uint32_t attribute, std::uint32_t value);
  std::expected<std::uint32_t, HResult> dwm_get_attribute(Hwnd hwnd, std::uint32_t attribute) const;
  std::expected<Rect, HResult> dwm_extended_frame_bounds(Hwnd hwnd) const;
  HResult dwm_extend_frame(Hwnd hwnd, Margins margins);
  std::optional<Margins> dwm_frame_margins(Hwnd hwnd) const;
  void set_dwm_result(std::uint32_t attribute, HResult hr);  // attribute 0: extend-frame
  void set_cloaked(Hwnd hwnd, std::uint32_t reason);  // 0 uncloaks
  // Invisible resize borders between the window rectangle and the frame bounds.
  void set_frame_inset(Hwnd hwnd, Rect inset);

  // Regions. set_window_region takes ownership on success; 0 removes the region.
  Hrgn create_rect_region(int l, int t, int r, int b);
  Hrgn create_round_rect_region(int l, int t, int r, int b, int ellipse_w, int ellipse_h);
  Hrgn create_elliptic_region(int l, int t, int r, int b);
  bool delete_region(Hrgn rgn);
  int set_window_region(Hwnd hwnd, Hrgn rgn, bool redraw);
  std::optional<Region> window_region(Hwnd hwnd) const;
  std::size_t live_regions() const;

  // Monitors. The model starts with one 1920 x 1080 monitor at scale 1.
  void set_monitors(std::vector<Monitor> monitors);
  std::vector<Monitor> monitors() const;
  Hmonitor monitor_from_point(Point p, std::uint32_t fallback) const;
  Hmonitor monitor_from_window(Hwnd hwnd, std::uint32_t fallback) const;
  std::optional<Monitor> monitor_info(Hmonitor monitor) const;
  Rect work_area() const;  // the primary monitor's
  // 96 x the scale of the window's monitor; 0 while the query is unsupported.
  std::uint32_t dpi_for_window(Hwnd hwnd) const;
  // LOGPIXELSX of a screen device context: the primary monitor's DPI.
  int device_caps(int index) const;
  void set_dpi_query_supported(bool supported);

  // Processes and their memory, for reading another process's controls.
  void add_process(std::uint32_t pid, const std::string& name, bool accessible = true);
  ProcessHandle open_process(std::uint32_t access, std::uint32_t pid);
  bool close_handle(ProcessHandle h);
  std::uintptr_t virtual_alloc(ProcessHandle h, std::size_t size, std::uint32_t type, std::uint32_t protect);
  bool virtual_free(ProcessHandle h, std::uintptr_t address);
  bool write_process_memory(ProcessHandle h, std::uintptr_t address, const void* data, std::size_t size);
  bool read_process_memory(ProcessHandle h, std::uintptr_t address, void* data, std::size_t size) const;
  // The same, from inside the process itself (a control's own procedure).
  bool write_own_memory(std::uint32_t pid, std::uintptr_t address, const void* data, std::size_t size);
  bool read_own_memory(std::uint32_t pid, std::uintptr_t address, void* data, std::size_t size) const;
  std::size_t open_process_handles() const;
  std::size_t allocations(std::uint32_t pid) const;

  // The shell's desktop windows stay at the very bottom: HWND_BOTTOM puts
  // other windows just above them and activating them raises nothing. Only
  // an explicit move (the shell's show-desktop) lifts one.
  void set_desktop_layer(Hwnd hwnd, bool on);
  bool desktop_layer(Hwnd hwnd) const;

  // Shell keys (Win+D and the like) that reach the shell when no hook took them.
  void set_shell_key_handler(std::function<bool(std::uint32_t modifiers, int vk)> handler);
  bool shell_key(std::uint32_t modifiers, int vk);

  void set_observer(DesktopObserver observer);

 private:
  struct Entry;
  struct Timer {
    std::uint32_t period = 0;
    std::uint64_t due = 0;
    std::uint32_t thread = 0;
    bool pending = false;  // a WM_TIMER for it waits in the queue
  };
  struct ThreadQueue {
    std::deque<Message> posted;
    std::deque<std::function<void()>> calls;  // hook calls and window events
    bool quit = false;
    int exit_code = 0;
  };
  struct LlHook;
  struct EventHook;
  struct Process;
  struct Pending;  // side effects collected under the lock, run after it

  Entry* find(Hwnd hwnd);
  const Entry* find(Hwnd hwnd) const;
  bool is_top_level(const Entry& e) const;
  std::vector<Hwnd>& siblings_of(const Entry& e);
  const std::vector<Hwnd>* siblings_of(const Entry& e) const;
  void place_in_z(Entry& e, Hwnd insert_after, std::vector<Hwnd>& moved);
  void move_owned_above(Entry& e, std::vector<Hwnd>& moved);
  bool visible_locked(const Entry& e) const;
  Hwnd hit_test_locked(const std::vector<Hwnd>& order, Point p) const;
  void destroy_locked(Hwnd hwnd, std::vector<Hwnd>& gone);
  ThreadQueue& queue_locked(std::uint32_t thread);
  void post_locked(std::uint32_t thread, const Message& m);
  void queue_call_locked(std::uint32_t thread, std::function<void()> fn);
  void generate_timers_locked(std::uint32_t thread);
  // Takes the first posted message of a thread's queue; a taken WM_TIMER
  // lets its timer post again.
  bool take_posted_locked(std::uint32_t thread, Message& out);
  std::uint64_t next_timer_due_locked(std::uint32_t thread) const;
  void wake();
  void queued(std::uint32_t thread);
  void notify(Hwnd hwnd);
  void fire_events(const std::vector<std::pair<std::uint32_t, Hwnd>>& events);
  LResult invoke_hook(std::size_t index, const std::vector<std::shared_ptr<LlHook>>& chain, int code, WParam wp,
                      LParam lp);
  bool set_style_value(Hwnd hwnd, int index, std::uint32_t value);
  bool minimize(Hwnd hwnd, bool activate_others);
  void activate_next(Hwnd except);
  bool restore(Hwnd hwnd, bool activate_it);
  bool maximize(Hwnd hwnd, bool activate_it);
  void recompute_client(Hwnd hwnd);

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<std::function<void()>> clock_listener_;
  std::uint32_t own_pid_;
  Hwnd next_ = 0x10010;
  std::map<std::string, WndClass> classes_;
  std::map<Hwnd, std::unique_ptr<Entry>> windows_;
  std::vector<Hwnd> z_;  // top-level windows, topmost band first
  Hwnd foreground_ = 0;
  std::optional<std::uint32_t> foreground_grant_;  // a process the foreground owner let in
  std::set<std::pair<std::uint32_t, std::uint32_t>> attached_input_;
  Hwnd active_ = 0;
  Hwnd focus_ = 0;
  std::map<std::pair<Hwnd, std::uintptr_t>, Timer> timers_;
  std::map<std::uint32_t, ThreadQueue> queues_;
  std::vector<std::shared_ptr<LlHook>> ll_hooks_;  // newest first
  std::vector<std::shared_ptr<EventHook>> event_hooks_;
  std::uint64_t next_hook_ = 1;
  std::uint32_t ll_timeout_ms_ = 1000;
  std::map<int, bool> failing_hooks_;
  Point cursor_{};
  std::map<int, bool> keys_;
  struct HotKey {
    Hwnd hwnd;
    int id;
    std::uint32_t modifiers;
    int vk;
  };
  std::vector<HotKey> hot_keys_;
  std::map<std::uint32_t, HResult> dwm_results_;
  std::map<Hrgn, Region> regions_;
  Hrgn next_region_ = 0x100;
  std::vector<Monitor> monitors_;
  bool dpi_query_ = true;
  std::map<std::uint32_t, std::unique_ptr<Process>> processes_;
  std::map<ProcessHandle, std::uint32_t> process_handles_;
  ProcessHandle next_handle_ = 0x400;
  std::function<bool(std::uint32_t, int)> shell_keys_;
  DesktopObserver observer_;
  std::function<void(std::uint32_t)> queue_listener_;
};

}  // namespace norlet::platform
