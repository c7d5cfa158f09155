// Low-level input hooks, window-event hooks, key and cursor state, hot keys.
#include <algorithm>
#include <chrono>

#include "platform/desktop.h"
#include "platform/desktop_internal.h"

namespace norlet::platform {

namespace {
// The hook whose procedure runs on this thread; call_next_hook continues the
// chain after it, whatever handle the caller passes, as the system does.
thread_local HHook tl_current_hook = 0;

// Marks a hook as running for the life of this object. The saved value lets hooks nest on one
// thread: when an inner procedure returns, the outer one is current again.
struct CurrentHook {
  HHook saved;
  explicit CurrentHook(HHook h) : saved(tl_current_hook) { tl_current_hook = h; }
  ~CurrentHook() { tl_current_hook = saved; }
};
}  // namespace

HHook Desktop::set_windows_hook(int kind, HookProc proc) {
  if (kind != kWhMouseLl && kind != kWhKeyboardLl) return 0;
  std::lock_guard lock(mutex_);
  if (failing_hooks_[kind]) return 0;
  auto h = std::make_shared<LlHook>();
  h->id = next_hook_++;
  h->kind = kind;
  h->thread = current_thread_id();
  h->proc = std::move(proc);
  // The newest hook goes to the front, so it runs first and call_next_hook moves on to older ones.
  ll_hooks_.insert(ll_hooks_.begin(), h);
  return h->id;
}

bool Desktop::unhook_windows_hook(HHook hook) {
  std::lock_guard lock(mutex_);
  // This only stops new deliveries: a low-level call already queued holds its own reference to the
  // hook and still runs.
  return std::erase_if(ll_hooks_, [&](auto& h) { return h->id == hook; }) > 0;
}

void Desktop::set_low_level_hook_timeout_ms(std::uint32_t ms) {
  std::lock_guard lock(mutex_);
  ll_timeout_ms_ = ms;
}

// Low-level hook kinds and the event_min of event hooks share this one table of keys.
void Desktop::fail_hook_installs(int kind_or_event, bool fail) {
  std::lock_guard lock(mutex_);
  failing_hooks_[kind_or_event] = fail;
}

// A hook runs on the thread that installed it. From any other thread the call
// waits for that thread's message loop; a loop that does not answer in time
// lets the input through, as the system does.
LResult Desktop::invoke_hook(std::size_t index, const std::vector<std::shared_ptr<LlHook>>& chain, int code,
                             WParam wp, LParam lp) {
  if (index >= chain.size()) return 0;
  auto hook = chain[index];
  // On the installing thread the procedure runs directly and gets the caller's own record, so
  // waiting on its own queue, which would stall until the timeout, is avoided.
  if (hook->thread == current_thread_id()) {
    CurrentHook current(hook->id);
    return hook->proc(code, wp, lp);
  }
  struct Call {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    LResult result = 0;
    MouseLlInfo mouse;
    KbdLlInfo key;
  };
  // Shared ownership matters because the caller may time out and leave before the hook runs. The
  // queued call then still has a valid Call, and it works on a copy of the input record instead of
  // the caller's memory.
  auto call = std::make_shared<Call>();
  LParam copy = 0;
  if (lp) {
    if (hook->kind == kWhMouseLl) call->mouse = *record_of<MouseLlInfo>(lp), copy = lparam_of(&call->mouse);
    else call->key = *record_of<KbdLlInfo>(lp), copy = lparam_of(&call->key);
  }
  std::uint32_t timeout;
  {
    std::lock_guard lock(mutex_);
    timeout = ll_timeout_ms_;
    // The queued work stores its result under call->m before it signals, so the waiter below sees
    // result and done together.
    queue_call_locked(hook->thread, [hook, call, code, wp, copy] {
      CurrentHook current(hook->id);
      LResult r = hook->proc(code, wp, copy);
      std::lock_guard l(call->m);
      call->result = r;
      call->done = true;
      call->cv.notify_all();
    });
  }
  cv_.notify_all();
  std::unique_lock l(call->m);
  // On timeout the answer is 0, the same as when there is no hook to run. A result that arrives
  // later lands in the shared Call and is dropped.
  if (!call->cv.wait_for(l, std::chrono::milliseconds(timeout), [&] { return call->done; })) return 0;
  // Copies the mouse record back so that changes made by the hook reach the caller, as they would
  // in a direct call. Keyboard records are not copied back.
  if (lp && hook->kind == kWhMouseLl) *record_of<MouseLlInfo>(lp) = call->mouse;
  return call->result;
}

LResult Desktop::call_next_hook(HHook, int code, WParam wp, LParam lp) {
  HHook hook = tl_current_hook;
  std::vector<std::shared_ptr<LlHook>> chain;
  std::size_t next = 0;
  {
    std::lock_guard lock(mutex_);
    int kind = 0;
    for (auto& h : ll_hooks_)
      if (h->id == hook) kind = h->kind;
    // No kind is found when no hook is running on this thread, or when the running one has been
    // removed meanwhile; the chain then ends with 0.
    if (!kind) return 0;
    bool after = false;
    for (auto& h : ll_hooks_) {
      if (h->kind != kind) continue;
      // Collecting before the match test keeps the running hook itself out of the list. With hooks
      // C, B, A of one kind and B running, the chain is just A.
      if (after) chain.push_back(h);
      if (h->id == hook) after = true;
    }
  }
  return invoke_hook(next, chain, code, wp, lp);
}

LResult Desktop::run_low_level_hooks(int kind, WParam wp, LParam lp) {
  std::vector<std::shared_ptr<LlHook>> chain;
  {
    std::lock_guard lock(mutex_);
    for (auto& h : ll_hooks_)
      if (h->kind == kind) chain.push_back(h);
  }
  // The chain is a snapshot taken under the lock, and the procedures run after its release. Only
  // the first hook is called here; the others run only if each procedure calls call_next_hook.
  return invoke_hook(0, chain, kHcAction, wp, lp);
}

HWinEventHook Desktop::set_win_event_hook(std::uint32_t event_min, std::uint32_t event_max, WinEventProc proc,
                                          std::uint32_t flags) {
  std::lock_guard lock(mutex_);
  if (failing_hooks_[static_cast<int>(event_min)]) return 0;
  auto h = std::make_shared<EventHook>();
  h->id = next_hook_++;
  h->min = event_min;
  h->max = event_max;
  h->flags = flags;
  h->thread = current_thread_id();
  h->proc = std::move(proc);
  event_hooks_.push_back(h);
  return h->id;
}

bool Desktop::unhook_win_event(HWinEventHook hook) {
  std::lock_guard lock(mutex_);
  return std::erase_if(event_hooks_, [&](auto& h) { return h->id == hook; }) > 0;
}

// Out-of-context events wait in the installing thread's queue and run when
// its message loop next looks.
void Desktop::notify_win_event(std::uint32_t event, Hwnd hwnd) {
  {
    std::lock_guard lock(mutex_);
    std::uint32_t pid = 0, tid = 0;
    // A window that is no longer known still produces the event, with process and thread 0.
    if (auto* e = find(hwnd)) pid = e->s.process_id, tid = e->s.thread_id;
    auto time = static_cast<std::uint32_t>(clock_->now_ms());
    for (auto& h : event_hooks_) {
      // Both ends of the range are included, so a hook with equal min and max gets exactly one
      // event.
      if (event < h->min || event > h->max) continue;
      if ((h->flags & kWinEventSkipOwnProcess) && pid == own_pid_) continue;
      // The weak reference drops an event that is still queued when its hook is removed, unlike
      // low-level calls, which keep their hook alive.
      std::weak_ptr<EventHook> weak = h;
      queue_call_locked(h->thread, [weak, event, hwnd, tid, time] {
        if (auto hook = weak.lock()) hook->proc(hook->id, event, hwnd, kObjIdWindow, kChildIdSelf, tid, time);
      });
    }
  }
  cv_.notify_all();
}

void Desktop::fire_events(const std::vector<std::pair<std::uint32_t, Hwnd>>& events) {
  for (auto& [event, hwnd] : events) notify_win_event(event, hwnd);
}

Point Desktop::cursor_pos() const {
  std::lock_guard lock(mutex_);
  return cursor_;
}
void Desktop::set_cursor_pos(Point p) {
  std::lock_guard lock(mutex_);
  cursor_ = p;
}

std::int16_t Desktop::async_key_state(int vk) const {
  std::lock_guard lock(mutex_);
  auto it = keys_.find(vk);
  // Only the top bit is reported, which makes the returned value negative while the key is down.
  return it != keys_.end() && it->second ? static_cast<std::int16_t>(0x8000) : 0;
}
void Desktop::set_key_down(int vk, bool down) {
  std::lock_guard lock(mutex_);
  keys_[vk] = down;
}

int Desktop::system_metric(int index) const {
  std::lock_guard lock(mutex_);
  // The first monitor stands in when none is flagged as primary; with no monitors the screen size
  // is 0 by 0.
  Rect primary = monitors_.empty() ? Rect{} : monitors_.front().rect;
  for (auto& m : monitors_)
    if (m.primary) primary = m.rect;
  switch (index) {
    case kSmCxScreen: return primary.width();
    case kSmCyScreen: return primary.height();
    case kSmCxMinTrack: return kMinTrackWidth;
    case kSmCyMinTrack: return kMinTrackHeight;
    case kSmCxDoubleClk:
    case kSmCyDoubleClk: return 4;
    default: return 0;
  }
}

bool Desktop::register_hot_key(Hwnd hwnd, int id, std::uint32_t modifiers, int vk) {
  std::lock_guard lock(mutex_);
  if (hwnd && !find(hwnd)) return false;
  std::uint32_t mods = modifiers & ~kModNoRepeat;
  for (auto& k : hot_keys_) {
    // The no-repeat flag is ignored in the comparison, so the same keys with and without it
    // collide, whichever window holds them.
    if ((k.modifiers & ~kModNoRepeat) == mods && k.vk == vk) return false;  // taken
    // An id may be used once per window; another window can reuse the same number.
    if (k.hwnd == hwnd && k.id == id) return false;
  }
  hot_keys_.push_back({hwnd, id, modifiers, vk});
  return true;
}

bool Desktop::unregister_hot_key(Hwnd hwnd, int id) {
  std::lock_guard lock(mutex_);
  return std::erase_if(hot_keys_, [&](auto& k) { return k.hwnd == hwnd && k.id == id; }) > 0;
}

std::optional<std::pair<Hwnd, int>> Desktop::hot_key_for(std::uint32_t modifiers, int vk) const {
  std::lock_guard lock(mutex_);
  for (auto& k : hot_keys_)
    if ((k.modifiers & ~kModNoRepeat) == (modifiers & ~kModNoRepeat) && k.vk == vk) return std::pair{k.hwnd, k.id};
  return std::nullopt;
}

void Desktop::set_shell_key_handler(std::function<bool(std::uint32_t, int)> handler) {
  std::lock_guard lock(mutex_);
  shell_keys_ = std::move(handler);
}

bool Desktop::shell_key(std::uint32_t modifiers, int vk) {
  std::function<bool(std::uint32_t, int)> handler;
  {
    std::lock_guard lock(mutex_);
    // The handler is copied out so that it runs without the lock and may itself call methods that
    // take mutex_.
    handler = shell_keys_;
  }
  return handler && handler(modifiers, vk);
}

}  // namespace norlet::platform
