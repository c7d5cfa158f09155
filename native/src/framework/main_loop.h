#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace norlet::framework {

// The event loop that owns the main thread. Backends provide it: the headless
// one is a plain task queue, the GTK one sits on the GLib main loop.
class MainLoop {
 public:
  virtual ~MainLoop() = default;
  // Queues work for the main thread; false when the loop no longer takes work.
  virtual bool post(std::function<void()> fn) = 0;
  // Runs until quit(); calls on_ready once first. Returns the quit code.
  virtual int run(std::function<void()> on_ready) = 0;
  virtual void quit(int code) = 0;
  // Main thread only: runs fn there once after the delay, in place of the one
  // set before. False when the loop keeps no time of its own; the caller then
  // needs a timer elsewhere.
  virtual bool set_wakeup(std::chrono::milliseconds, std::function<void()>) { return false; }
  bool on_main_thread() const { return std::this_thread::get_id() == main_id_; }

 protected:
  std::thread::id main_id_ = std::this_thread::get_id();
};

class QueueLoop : public MainLoop {
 public:
  bool post(std::function<void()> fn) override;
  int run(std::function<void()> on_ready) override;
  void quit(int code) override;
  // Runs queued work until the queue is empty (tests drive the loop this way).
  void drain();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::optional<int> quit_code_;
  bool closed_ = false;
};

// Runs fn on the main thread and hands back its result. Runs in place when
// already there, so main-thread callers cannot deadlock on themselves.
template <class F>
auto run_on_main(MainLoop& loop, F fn) -> std::future<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
  auto future = task->get_future();
  if (loop.on_main_thread()) {
    (*task)();
  } else if (!loop.post([task] { (*task)(); })) {
    // Loop gone: the packaged task is dropped and the future reports a broken promise.
  }
  return future;
}

}  // namespace norlet::framework
