#pragma once
// The real application, headless, on a virtual clock, with the neighbour
// slots a test fills put back afterwards.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "framework/headless/headless_backend.h"
#include "core/neighbours.h"
#include "eventually.h"
#include "fake_neighbours.h"
#include "platform/clock.h"
#include "test_app.h"

namespace norlet::test {

class VirtualApp {
 public:
  // `before_start` runs on the backend before the application is built.
  explicit VirtualApp(std::function<void(framework::HeadlessBackend&)> before_start = {},
                      std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>());
  ~VirtualApp();

  framework::App& app() { return run_->app(); }
  framework::HeadlessBackend& backend() { return run_->backend(); }
  framework::HeadlessDesktopServices& desktop_services() { return backend().desktop_services(); }
  platform::VirtualClock& clock() { return *clock_; }
  RunningApp& running() { return *run_; }

  // Opens a window and waits for its page load (and its follower, for a child window).
  std::shared_ptr<framework::Window> open(const std::string& label);
  // Waits until at least `count` shell threads sleep.
  bool wait_sleepers(int count);
  int sleepers();
  // Runs everything queued for the main thread so far.
  void flush_main();
  // Advances the clock and lets the woken threads and their posts finish.
  void advance(std::uint64_t ms);
  void sign_in(bool on);

 private:
  NeighbourReset neighbours_;
  std::shared_ptr<platform::VirtualClock> clock_;
  std::unique_ptr<RunningApp> run_;
};

}  // namespace norlet::test
