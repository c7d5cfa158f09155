/*
 * Runs an application's loop on its own thread and lets the test's thread wait for it through
 * futures. Both constructors end in start, which returns once the loop has reported Ready, so a
 * test can use the application straight away. The loop's exit code goes into a promise that
 * wait_exit and the destructor look at, and await gives the same bounded wait for a single page
 * call.
 */
#include "test_app.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "lib/run.h"
#include "lib/run_events.h"

namespace norlet::test {

void use_private_runtime_dir() {
  // Leaked on purpose: the exit handler below runs after static destructors.
  static const std::string* dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "norlet-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    ::setenv("XDG_RUNTIME_DIR", tmpl.c_str(), 1);
    ::setenv("TMPDIR", tmpl.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (tmpl + "/data").c_str(), 1);
    auto* kept = new std::string(tmpl);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*dir, ec);
    });
    return kept;
  }();
}

RunningApp::RunningApp() {
  use_private_runtime_dir();
  auto backend = std::make_unique<framework::HeadlessBackend>();
  // Taken before the move below, which leaves the unique_ptr empty.
  backend_ = backend.get();
  app_ = build_application(std::move(backend), {"norlet"});
  start();
}

RunningApp::RunningApp(std::unique_ptr<framework::App> app, framework::HeadlessBackend* backend)
    : app_(std::move(app)), backend_(backend) {
  start();
}

void RunningApp::start() {
  // Shared, because wait_exit may call get and the destructor still polls afterwards; a plain
  // future would be invalid after its first get.
  exit_future_ = exit_promise_.get_future().share();
  std::promise<void> ready;
  auto ready_future = ready.get_future();
  loop_thread_ = std::thread([this, &ready] {
    int code = app_->run([&ready, first = true](framework::App& app, framework::RunEvent& e) mutable {
      // A promise accepts one value, so a second Ready must not reach set_value, which would
      // throw.
      if (e.kind == framework::RunEvent::Kind::Ready && first) {
        first = false;
        ready.set_value();
      }
      on_run_event(app, e);
    });
    exit_promise_.set_value(code);
  });
  ready_future.wait();
}

RunningApp::~RunningApp() {
  // A loop that has already ended gets no exit request. The join comes before the reset because
  // the thread runs inside app_.
  if (exit_future_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) app_->request_exit(0);
  loop_thread_.join();
  app_.reset();
}

std::shared_ptr<framework::ScriptedPage> RunningApp::open_page(const std::string& label) {
  // The setup step builds some windows itself (the day widget): their page is the one.
  if (app_->window(label)) return backend_->page(label);
  framework::WindowOptions o;
  o.label = label;
  o.url = "test.html";
  auto w = app_->build_window(o);
  if (!w) return nullptr;
  return backend_->page(label);
}

std::optional<int> RunningApp::wait_exit(std::chrono::milliseconds timeout) {
  if (exit_future_.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  return exit_future_.get();
}

std::optional<framework::Answer> await(std::future<framework::Answer>& f, std::chrono::milliseconds timeout) {
  if (f.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  try {
    return f.get();
  } catch (const std::future_error&) {
    return std::nullopt;  // the bridge dropped the call: its reply was released unanswered
  }
}

}  // namespace norlet::test
