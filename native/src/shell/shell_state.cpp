#include "shell/shell_state.h"

namespace norlet::shell {

void ShellThreads::start(std::function<void()> body) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  std::erase_if(threads_, [](Running& r) {
    if (!r.done->load()) return false;
    r.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  threads_.push_back({std::thread([body = std::move(body), done] {
                        body();
                        done->store(true);
                      }),
                      done});
}

bool ShellThreads::sleep(std::uint64_t ms) {
  auto clock = desktop_.clock_ptr();
  const auto deadline = clock->now_ms() + ms;
  auto wake = std::make_shared<std::function<void()>>([this] {
    std::lock_guard lock(mutex_);
    cv_.notify_all();
  });
  clock->on_advance(wake);
  std::unique_lock lock(mutex_);
  ++sleepers_;
  cv_.notify_all();
  while (!stopping_ && clock->now_ms() < deadline) clock->wait_until(cv_, lock, deadline);
  --sleepers_;
  return !stopping_;
}

bool ShellThreads::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void ShellThreads::stop() {
  std::vector<Running> running;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    running.swap(threads_);
    cv_.notify_all();
  }
  for (auto& r : running) {
    if (r.thread.get_id() == std::this_thread::get_id()) {
      r.thread.detach();
    } else {
      r.thread.join();
    }
  }
}

int ShellThreads::sleepers() const {
  std::lock_guard lock(mutex_);
  return sleepers_;
}

bool ShellThreads::wait_for_sleepers(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] { return sleepers_ >= count; });
}

int ShellThreads::running() const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& r : threads_) n += r.done->load() ? 0 : 1;
  return n;
}

namespace {
std::mutex& registration_mutex() {
  static std::mutex m;
  return m;
}
}  // namespace

ShellState& shell_state(framework::App& app) {
  if (auto s = app.try_state<ShellState>()) return *s;
  std::lock_guard lock(registration_mutex());
  if (auto s = app.try_state<ShellState>()) return *s;
  auto s = std::make_shared<ShellState>(app.desktop());
  app.states().manage<ShellState>(s);
  return *s;
}

void stop_shell_threads(framework::App& app) {
  if (auto s = app.try_state<ShellState>()) {
    s->notify_center_watch_active.store(false);  // the outside-click watcher ends on it
    s->threads.stop();
  }
}

}  // namespace norlet::shell
