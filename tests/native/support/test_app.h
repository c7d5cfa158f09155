#pragma once
// A headless application running its event loop on a background thread, as
// the program does on its main thread.
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "framework/app.h"
#include "framework/headless/headless_backend.h"

namespace norlet::test {

// Gives this test process its own runtime folder, so the single-instance
// socket of one test never meets another's.
void use_private_runtime_dir();

class RunningApp {
 public:
  // Builds the real application (plugins, states, dispatcher) headless.
  RunningApp();
  // Runs a given application.
  explicit RunningApp(std::unique_ptr<framework::App> app, framework::HeadlessBackend* backend);
  ~RunningApp();

  framework::App& app() { return *app_; }
  framework::HeadlessBackend& backend() { return *backend_; }

  // Opens a window labelled `label` (or takes the open one) and returns its scripted page.
  std::shared_ptr<framework::ScriptedPage> open_page(const std::string& label);

  // Waits for the loop to end by itself; returns its exit code.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);

 private:
  void start();
  std::unique_ptr<framework::App> app_;
  framework::HeadlessBackend* backend_ = nullptr;
  std::thread loop_thread_;
  std::promise<int> exit_promise_;
  std::shared_future<int> exit_future_;
};

// Waits for an answer; nothing when the call was dropped or never answered.
std::optional<framework::Answer> await(std::future<framework::Answer>& f,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace norlet::test
