#include "virtual_app.h"

#include <thread>

#include "lib/run.h"
#include "core/app_credentials.h"
#include "window_kit/child_app_state.h"
#include "window_kit/app_threads.h"

namespace norlet::test {

VirtualApp::VirtualApp(std::function<void(framework::HeadlessBackend&)> before_start,
                       std::shared_ptr<platform::VirtualClock> clock)
    : clock_(std::move(clock)) {
  use_private_runtime_dir();
  auto backend = std::make_unique<framework::HeadlessBackend>();
  auto* raw = backend.get();
  if (before_start) before_start(*raw);
  auto app = build_application(std::move(backend), {"norlet"});
  app->desktop().set_clock(clock_);
  run_ = std::make_unique<RunningApp>(std::move(app), raw);
  wait_sleepers(1);  // the start-up safety net
}

std::shared_ptr<framework::Window> VirtualApp::open(const std::string& label) {
  int before = sleepers();
  run_->open_page(label);
  // The load is posted to the main thread, and the scripts it evaluates are posted again.
  flush_main();
  flush_main();
  if (window_kit::is_child_window_label(label)) wait_sleepers(before + 1);
  return app().window(label);
}

VirtualApp::~VirtualApp() {
  run_.reset();
}

int VirtualApp::sleepers() { return window_kit::app_threads(app()).sleepers(); }

bool VirtualApp::wait_sleepers(int count) {
  return window_kit::app_threads(app()).wait_for_sleepers(count, std::chrono::seconds(2));
}

void VirtualApp::flush_main() {
  auto done = app().run_on_main([] {});
  done.wait_for(std::chrono::seconds(2));
}

void VirtualApp::advance(std::uint64_t ms) {
  clock_->advance(ms);
  // Woken threads run on; give them a moment of real time to post and park again.
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    flush_main();
  }
}

void VirtualApp::sign_in(bool on) { app().state<AppCredentials>()->set_token(on ? "token" : ""); }

}  // namespace norlet::test
