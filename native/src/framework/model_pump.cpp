// The main loop drives the desktop model's queue of the main thread: posted
// messages, window events and timers of framework windows are handled there,
// as the system's message loop would.
#include <asio/steady_timer.hpp>
#include <chrono>

#include "framework/app.h"
#include "platform/clock.h"

namespace norlet::framework {

void App::start_model_pump() {
  main_thread_id_ = platform::current_thread_id();
  desktop_.set_queue_listener([this](std::uint32_t thread) {
    if (thread != main_thread_id_.load()) return;
    if (!pump_posted_.exchange(true)) post_main([this] { pump_model(); });
  });
  // A virtual clock moves only when a test advances it: look again then.
  on_clock_advance_ = std::make_shared<std::function<void()>>([this] {
    if (!pump_posted_.exchange(true)) post_main([this] { pump_model(); });
  });
  desktop_.clock().on_advance(on_clock_advance_);
  pump_model();
}

void App::pump_model() {
  pump_posted_ = false;
  desktop_.pump(main_thread_id_.load());
  arm_timer_wakeup();
}

void App::arm_timer_wakeup() {
  // A virtual clock's time moves only on advance, which re-checks by itself.
  if (dynamic_cast<const platform::VirtualClock*>(&desktop_.clock())) return;
  auto due = desktop_.next_timer_due(main_thread_id_.load());
  // Most pumps leave the next due timer as it was: the wakeup already set stays.
  if (due == wakeup_due_) return;
  wakeup_due_ = due;
  if (wakeup_timer_) wakeup_timer_->cancel();
  wakeup_timer_.reset();
  if (!due) return;
  auto now = desktop_.clock().now_ms();
  auto wait = std::chrono::milliseconds(*due > now ? *due - now : 0);
  auto fire = [this] {
    wakeup_due_.reset();
    pump_model();
  };
  if (loop_->set_wakeup(wait, fire)) return;
  auto timer = std::make_shared<asio::steady_timer>(runtime_->io(), wait);
  wakeup_timer_ = timer;
  timer->async_wait([this, fire, timer](const asio::error_code& ec) {
    if (!ec) post_main(fire);
  });
}

}  // namespace norlet::framework
