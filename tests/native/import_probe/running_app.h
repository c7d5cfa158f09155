/*
 * Starts the application on a headless backend for tests and runs its event loop on a second
 * thread. The constructor returns only after the loop has reported Ready, so a test can open pages
 * at once and wait for answers with a time limit. The destructor stops the loop before the
 * application is freed.
 */
#pragma once
// The real application, headless, with its event loop on a thread of its own.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "framework/headless/headless_backend.h"
#include "lib/run.h"
#include "lib/run_events.h"

namespace norlet::import_probe::test {

class RunningApp {
 public:
  RunningApp() {
    // Set up once per process, so later instances share the folder; the variables are set before
    // the first application is built.
    static const std::string runtime_dir = [] {
      std::string tmpl = (std::filesystem::temp_directory_path() / "norlet-probe-rt-XXXXXX").string();
      if (!::mkdtemp(tmpl.data())) std::abort();
      ::setenv("XDG_RUNTIME_DIR", tmpl.c_str(), 1);
      ::setenv("XDG_DATA_HOME", (tmpl + "/data").c_str(), 1);
      return tmpl;
    }();
    auto backend = std::make_unique<framework::HeadlessBackend>();
    // Keeps a plain pointer before ownership moves into the application.
    backend_ = backend.get();
    app_ = build_application(std::move(backend), {"norlet"});
    std::promise<void> ready;
    auto ready_future = ready.get_future();
    thread_ = std::thread([this, &ready] {
      // The flag guards the promise, since a second set_value would throw, and the promise is gone
      // once the constructor returns.
      app_->run([&ready, first = true](framework::App& app, framework::RunEvent& e) mutable {
        if (e.kind == framework::RunEvent::Kind::Ready && first) {
          first = false;
          ready.set_value();
        }
        on_run_event(app, e);
      });
    });
    ready_future.wait();
  }
  ~RunningApp() {
    // The order matters: the loop thread uses app_, so it must be joined before the reset.
    app_->request_exit(0);
    thread_.join();
    app_.reset();
  }
  framework::App& app() { return *app_; }

  std::shared_ptr<framework::ScriptedPage> open_page(const std::string& label) {
    framework::WindowOptions o;
    o.label = label;
    o.url = "tools-standalone.html";
    if (!app_->build_window(o)) return nullptr;
    return backend_->page(label);
  }

 private:
  std::unique_ptr<framework::App> app_;
  framework::HeadlessBackend* backend_ = nullptr;
  std::thread thread_;
};

// Gives nullopt on timeout, and the future can then be awaited again. After an answer, get() has
// used the future up.
inline std::optional<framework::Answer> await(std::future<framework::Answer>& f,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  if (f.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  return f.get();
}

}  // namespace norlet::import_probe::test
