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
  if (!due) return;
  auto now = desktop_.clock().now_ms();
  auto wait = *due > now ? *due - now : 0;
  auto timer = std::make_shared<asio::steady_timer>(runtime_->io(), std::chrono::milliseconds(wait));
  if (wakeup_timer_) wakeup_timer_->cancel();
  wakeup_timer_ = timer;
  timer->async_wait([this, timer](const asio::error_code& ec) {
    if (ec) return;
    if (!pump_posted_.exchange(true)) post_main([this] { pump_model(); });
  });
}

}  // namespace norlet::framework
