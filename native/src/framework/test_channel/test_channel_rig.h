#pragma once
// What the test channel drives outside the pages: queued answers for the
// native file dialogs, the simulated shell's windows in the desktop model,
// input through the low-level hooks, and a virtual clock. Installed only when
// NORLET_TEST_CHANNEL is set; NORLET_TEST_CLOCK=virtual adds the clock.
#include <condition_variable>
#include <deque>
#include <optional>
#include <set>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/json.h"
#include "framework/test_channel/test_channel.h"
#include "platform/clock.h"
#include "platform/file_dialogs.h"
#include "platform/sim/input.h"
#include "platform/sim/desktop_windows.h"

namespace norlet::framework {

class App;
class GtkBackend;

// Takes queued answers first; with none queued the real dialog shows.
class QueuedFileDialogs : public platform::FileDialogs {
 public:
  explicit QueuedFileDialogs(std::shared_ptr<platform::FileDialogs> fallback) : fallback_(std::move(fallback)) {}
  platform::DialogAnswer show(const platform::FileDialogRequest& request) override;
  void queue(std::vector<platform::DialogAnswer> answers);
  // Every dialog asked for so far, with the answer it got.
  Json asked() const;

 private:
  std::shared_ptr<platform::FileDialogs> fallback_;
  mutable std::mutex mutex_;
  std::deque<platform::DialogAnswer> answers_;
  Json asked_ = Json::array();
};

// A virtual clock that knows when each sleeping loop wants to wake, so an
// advance can stop at every deadline and wait for the woken loops to park.
class SteppedClock : public platform::VirtualClock, public std::enable_shared_from_this<SteppedClock> {
 public:
  void sleep_for(std::uint64_t ms) override;
  void sleep_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint64_t deadline_ms) override;
  // The earliest wake-up of a parked loop after `after`, if any.
  std::optional<std::uint64_t> next_deadline(std::uint64_t after) const;
  // Loops whose deadline is in (after, t].
  std::vector<std::thread::id> due_between(std::uint64_t after, std::uint64_t t) const;
  // True once each of `woken` sleeps again past `t`; waits at most `bound_ms` real time
  // (a loop that ended never comes back).
  bool wait_parked(const std::vector<std::thread::id>& woken, std::uint64_t t, int bound_ms);
  // A thread that parked here has ended: a loop woken for its last time
  // counts as settled.
  void thread_ended(std::thread::id id);

 private:
  void park(std::uint64_t deadline);
  void unpark();
  mutable std::mutex parked_mutex_;
  std::condition_variable parked_cv_;
  std::map<std::thread::id, std::uint64_t> parked_;
  std::set<std::thread::id> ended_;
};

class TestRig {
 public:
  // Null unless NORLET_TEST_CHANNEL is set; then it also starts the channel
  // on that address. Call after the monitors are in the model and before the
  // application runs; the channel finds the rig among the application's states.
  static std::shared_ptr<TestRig> install(App& app, GtkBackend& backend);
  explicit TestRig(App& app) : app_(app) {}
  // The simulated shell stands for the desktop in the model.
  bool simulated_shell() const { return shell_ != nullptr; }
  ~TestRig();
  // Takes the simulated shell out of the model; call when the loop has ended.
  void stop();

  // Ops; the main thread runs them. Each answers the value or the error text.
  std::expected<Json, std::string> pick(const Json& request);
  std::expected<Json, std::string> picked();
  std::expected<Json, std::string> desktop();
  std::expected<Json, std::string> shell(const Json& request);
  std::expected<Json, std::string> timer(const Json& request);
  // One step of an advance: to the next deadline (timer or sleeping loop) no
  // later than `target`, then the queues run. Answers the time reached and
  // the loops the step woke.
  struct Step {
    std::uint64_t now = 0;
    std::vector<std::thread::id> woken;
  };
  std::expected<Step, std::string> step_clock(std::uint64_t target);
  std::shared_ptr<SteppedClock> clock() const { return clock_; }
  // Timer deliveries to the probe window since the last call.
  Json take_fired();

 private:
  Json describe(const platform::WindowState& s, const std::map<platform::Hwnd, std::string>& labels) const;
  Json snapshot() const;
  int pump_all();
  platform::Hwnd probe();
  platform::Hwnd window_arg(const Json& request, const char* key) const;

  App& app_;
  std::shared_ptr<QueuedFileDialogs> dialogs_;
  std::shared_ptr<SteppedClock> clock_;
  std::unique_ptr<platform::sim::DesktopWindows> shell_;
  std::unique_ptr<TestChannel> channel_;
  std::unique_ptr<platform::sim::Input> input_;
  std::vector<platform::Hwnd> apps_;  // foreign windows the tests opened, oldest first
  platform::Hwnd probe_ = 0;
  Json fired_ = Json::array();
};

}  // namespace norlet::framework
