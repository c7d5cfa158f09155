// Window procedures, the default procedure, message queues and timers.
#include <algorithm>
#include <limits>

#include "platform/desktop.h"
#include "platform/desktop_internal.h"

namespace norlet::platform {

// Delivers messages to window procedures, directly or through a queue per thread, and answers
// those that no procedure handles. send_message runs the procedure at once on the calling thread;
// post_message and the timers append to a queue that get_message, peek_message or pump empties.
// Each loop runs queued calls first, then turns due timers into messages, then takes the oldest
// posted message. Queues and timers are guarded by mutex_, which methods ending in _locked expect
// their caller to hold, and which the loops release around calls and dispatch.
WndProc Desktop::window_proc(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  return e ? e->proc : nullptr;
}

WndProc Desktop::set_window_proc(Hwnd hwnd, WndProc proc) {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  // A null result means that the window does not exist, since a known window gives back a callable
  // procedure even if it had none of its own.
  if (!e) return nullptr;
  auto old = e->proc;
  e->proc = std::move(proc);
  // A window that had the default procedure hands back a callable one, so a
  // subclass can always forward.
  if (!old) old = make_wnd_proc([this](Hwnd h, Msg m, WParam w, LParam l) { return def_window_proc(h, m, w, l); });
  return old;
}

LResult Desktop::call_window_proc(const WndProc& proc, Hwnd hwnd, Msg msg, WParam wp, LParam lp) {
  if (!proc) return 0;
  return (*proc)(hwnd, msg, wp, lp);
}

LResult Desktop::send_message(Hwnd hwnd, Msg msg, WParam wp, LParam lp) {
  WndProc proc;
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return 0;
    // The procedure is copied under the lock and called after it is released. If the procedure
    // replaces itself during the message, the new one takes effect with the next message.
    proc = e->proc;
  }
  if (!proc) return def_window_proc(hwnd, msg, wp, lp);
  return (*proc)(hwnd, msg, wp, lp);
}

LResult Desktop::def_window_proc(Hwnd hwnd, Msg msg, WParam wp, LParam lp) {
  switch (msg) {
    case kWmNcCreate: return 1;
    case kWmCreate: return 0;
    case kWmClose: destroy_window(hwnd); return 0;
    case kWmSysCommand:
      // Only the bits inside the mask choose the command, so extra bits in wp do not matter.
      switch (wp & kScCommandMask) {
        case kScMinimize: show_window(hwnd, kSwMinimize); break;
        case kScMaximize: show_window(hwnd, kSwShowMaximized); break;
        case kScRestore: show_window(hwnd, kSwRestore); break;
        case kScClose: send_message(hwnd, kWmClose, 0, 0); break;
        default: break;
      }
      return 0;
    case kWmNcCalcSize: {
      if (!wp || !lp) return 0;
      auto* p = record_of<NcCalcSizeParams>(lp);
      std::uint32_t st = style(hwnd);
      int border = (st & kWsThickFrame) ? kSizingBorder : ((st & (kWsBorder | kWsDlgFrame)) ? 1 : 0);
      // The caption style is compared as a whole, so a window with just some of its bits gets no
      // caption height.
      int caption = (st & kWsCaption) == kWsCaption ? kCaptionHeight : 0;
      auto& r = p->rgrc[0];
      // A 200 by 100 window at 0,0 with a sizing border and a caption gets the client area 8,31 to
      // 192,92. The max calls keep right and bottom from passing left and top when the window is
      // smaller than its frame.
      r = {r.left + border, r.top + border + caption, std::max(r.left + border, r.right - border),
           std::max(r.top + border + caption, r.bottom - border)};
      return 0;
    }
    case kWmNcActivate: return 1;
    case kWmMouseActivate: {
      Hwnd p = parent(hwnd);
      if (p) {
        // The parent answers first, and through this same branch its own parents before it; a
        // nonzero answer from above wins.
        LResult r = send_message(p, kWmMouseActivate, wp, lp);
        if (r) return r;
      }
      return kMaActivate;
    }
    case kWmWindowPosChanging: {
      // Sizable windows ask for their tracking limits before a size change.
      auto* pos = record_of<WindowPos>(lp);
      std::uint32_t st = style(hwnd);
      if (!pos || (pos->flags & kSwpNoSize) || (st & kWsChild) || !(st & (kWsThickFrame | kWsCaption)) ||
          (st & kWsMinimize)) {
        return 0;
      }
      MinMaxInfo info;
      info.min_track_size = {kMinTrackWidth, kMinTrackHeight};
      info.max_track_size = {std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
      send_message(hwnd, kWmGetMinMaxInfo, 0, lparam_of(&info));
      // The upper limit is raised to the lower one if a procedure returned them crossed, because
      // std::clamp needs ordered bounds.
      pos->cx = std::clamp(pos->cx, info.min_track_size.x, std::max(info.min_track_size.x, info.max_track_size.x));
      pos->cy = std::clamp(pos->cy, info.min_track_size.y, std::max(info.min_track_size.y, info.max_track_size.y));
      return 0;
    }
    case kWmEraseBkgnd: return 1;
    case kWmNcHitTest: return kHtClient;
    default: return 0;
  }
}

// The queue is created on first use, so messages can be posted to a thread before it has ever read
// any.
Desktop::ThreadQueue& Desktop::queue_locked(std::uint32_t thread) { return queues_[thread]; }

void Desktop::post_locked(std::uint32_t thread, const Message& m) { queue_locked(thread).posted.push_back(m); }

void Desktop::queue_call_locked(std::uint32_t thread, std::function<void()> fn) {
  queue_locked(thread).calls.push_back(std::move(fn));
}

// Taking and releasing the lock first closes a gap: a thread that has checked its queue but is not
// yet waiting still holds mutex_, so the notification cannot fall between the check and the wait.
void Desktop::wake() {
  { std::lock_guard lock(mutex_); }
  cv_.notify_all();
}

void Desktop::queued(std::uint32_t thread) {
  std::function<void(std::uint32_t)> listener;
  {
    std::lock_guard lock(mutex_);
    // The listener is copied so that it runs without the lock taken here and may call back into
    // the desktop.
    listener = queue_listener_;
  }
  // All threads wait on the same condition variable, so each one is woken and looks at its own
  // queue again.
  cv_.notify_all();
  if (listener) listener(thread);
}

void Desktop::set_queue_listener(std::function<void(std::uint32_t)> listener) {
  std::lock_guard lock(mutex_);
  queue_listener_ = std::move(listener);
}

std::optional<std::uint64_t> Desktop::next_timer_due(std::uint32_t thread) const {
  std::lock_guard lock(mutex_);
  auto due = next_timer_due_locked(thread);
  if (due == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  return due;
}

bool Desktop::post_message(Hwnd hwnd, Msg msg, WParam wp, LParam lp) {
  std::uint32_t thread;
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return false;
    thread = e->s.thread_id;
    // Time and cursor position are recorded when the message is posted, not when it is read. The
    // time is cut to 32 bits and so wraps after about 49.7 days.
    post_locked(thread, {hwnd, msg, wp, lp, static_cast<std::uint32_t>(clock_->now_ms()), cursor_});
  }
  queued(thread);
  return true;
}

bool Desktop::post_thread_message(std::uint32_t thread, Msg msg, WParam wp, LParam lp) {
  {
    std::lock_guard lock(mutex_);
    // The message has no window, so dispatch_message ignores it and the reading loop has to act on
    // it itself.
    post_locked(thread, {0, msg, wp, lp, static_cast<std::uint32_t>(clock_->now_ms()), cursor_});
  }
  queued(thread);
  return true;
}

void Desktop::post_quit_message(int exit_code) {
  // The quit message queues behind what is already posted, so earlier messages are still read
  // first.
  post_thread_message(current_thread_id(), kWmQuit, static_cast<WParam>(exit_code), 0);
}

void Desktop::generate_timers_locked(std::uint32_t thread) {
  auto now = clock_->now_ms();
  for (auto& [key, t] : timers_) {
    // A timer whose message is still unread is skipped, so a slow thread finds at most one tick
    // per timer instead of a backlog.
    if (t.thread != thread || t.pending || now < t.due) continue;
    t.pending = true;
    // The next tick keeps the timer's phase (a late tick does not shift the
    // ones after it), so timers that share a phase keep sharing wake-ups.
    t.due += t.period * ((now - t.due) / t.period + 1);
    post_locked(thread, {key.first, kWmTimer, key.second, 0, static_cast<std::uint32_t>(now), cursor_});
  }
}

std::uint64_t Desktop::next_timer_due_locked(std::uint32_t thread) const {
  std::uint64_t due = std::numeric_limits<std::uint64_t>::max();
  for (auto& [key, t] : timers_)
    if (t.thread == thread && !t.pending) due = std::min(due, t.due);
  return due;
}

bool Desktop::get_message(Message& out) {
  auto thread = current_thread_id();
  std::unique_lock lock(mutex_);
  for (;;) {
    auto& q = queue_locked(thread);
    if (!q.calls.empty()) {
      // The call is moved out and removed before the lock is released, so a nested message loop
      // inside it cannot run it again.
      auto fn = std::move(q.calls.front());
      q.calls.pop_front();
      lock.unlock();
      fn();
      lock.lock();
      continue;
    }
    generate_timers_locked(thread);
    // The quit message is still copied to the caller, and false tells its loop to end.
    if (take_posted_locked(thread, out)) return out.message != kWmQuit;
    auto due = next_timer_due_locked(thread);
    // Without a timer only a notification ends the wait; otherwise the due time does too. Either
    // way the loop starts over and checks everything again, so a needless wake-up does no harm.
    if (due == std::numeric_limits<std::uint64_t>::max()) cv_.wait(lock);
    else clock_->wait_until(cv_, lock, due);
  }
}

bool Desktop::peek_message(Message& out, bool remove) {
  auto thread = current_thread_id();
  std::unique_lock lock(mutex_);
  for (;;) {
    auto& q = queue_locked(thread);
    if (q.calls.empty()) break;
    auto fn = std::move(q.calls.front());
    q.calls.pop_front();
    lock.unlock();
    fn();
    lock.lock();
  }
  generate_timers_locked(thread);
  if (remove) return take_posted_locked(thread, out);
  auto& q = queue_locked(thread);
  if (q.posted.empty()) return false;
  // The message stays queued and its timer stays pending, so the next read returns the same one.
  out = q.posted.front();
  return true;
}

bool Desktop::take_posted_locked(std::uint32_t thread, Message& out) {
  auto& q = queue_locked(thread);
  if (q.posted.empty()) return false;
  out = q.posted.front();
  q.posted.pop_front();
  if (out.message == kWmTimer) {
    auto it = timers_.find({out.hwnd, out.wparam});
    // Taking the tick out of the queue lets the timer produce its next one.
    if (it != timers_.end()) it->second.pending = false;
  }
  return true;
}

LResult Desktop::dispatch_message(const Message& msg) {
  if (!msg.hwnd) return 0;
  if (msg.message == kWmTimer && !has_timer(msg.hwnd, msg.wparam)) return 0;  // killed meanwhile
  return send_message(msg.hwnd, msg.message, msg.wparam, msg.lparam);
}

int Desktop::pump(std::uint32_t thread) {
  int handled = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    auto& q = queue_locked(thread);
    if (!q.calls.empty()) {
      auto fn = std::move(q.calls.front());
      q.calls.pop_front();
      lock.unlock();
      fn();
      ++handled;
      lock.lock();
      continue;
    }
    generate_timers_locked(thread);
    Message m;
    if (!take_posted_locked(thread, m)) return handled;
    if (m.message == kWmQuit) {
      // Quit is only noted here and not counted; the messages behind it are still handled, until
      // the queue is empty.
      queue_locked(thread).quit = true;
      continue;
    }
    lock.unlock();
    dispatch_message(m);
    ++handled;
    lock.lock();
  }
}

std::vector<Message> Desktop::pending_messages(std::uint32_t thread) const {
  std::lock_guard lock(mutex_);
  auto it = queues_.find(thread);
  if (it == queues_.end()) return {};
  return {it->second.posted.begin(), it->second.posted.end()};
}

std::uintptr_t Desktop::set_timer(Hwnd hwnd, std::uintptr_t id, std::uint32_t period_ms) {
  std::uint32_t thread;
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return 0;
    if (!id) {
      // An id of 0 asks for a free one, and the smallest unused id for this window is taken. A
      // nonzero id already in use has its timer rescheduled instead.
      id = 1;
      while (timers_.count({hwnd, id})) ++id;
    }
    period_ms = std::max(period_ms, kMinTimerPeriodMs);
    auto& t = timers_[{hwnd, id}];
    t.period = period_ms;
    // Ticks fall on whole multiples of the period on the clock, so the
    // widgets' timers (and any whose periods divide each other) wake the
    // thread together; the first comes after one period or a little more.
    auto first = clock_->now_ms() + period_ms;
    // At clock 1003 with a period of 50, first is 1053 and the rounding adds 47, giving 1100. At
    // clock 1000 first is 1050, already a multiple, and the outer remainder keeps it there.
    t.due = first + (period_ms - first % period_ms) % period_ms;
    t.thread = e->s.thread_id;
    thread = t.thread;
  }
  // The thread may be waiting for a later time or for none, so it is woken to work out its wait
  // again.
  queued(thread);
  return id;
}

bool Desktop::kill_timer(Hwnd hwnd, std::uintptr_t id) {
  std::lock_guard lock(mutex_);
  if (!timers_.erase({hwnd, id})) return false;
  // A WM_TIMER already waiting for this timer is withdrawn.
  for (auto& [thread, q] : queues_)
    std::erase_if(q.posted, [&](const Message& m) { return m.message == kWmTimer && m.hwnd == hwnd && m.wparam == id; });
  return true;
}

bool Desktop::has_timer(Hwnd hwnd, std::uintptr_t id) const {
  std::lock_guard lock(mutex_);
  return timers_.count({hwnd, id}) > 0;
}

}  // namespace norlet::platform
