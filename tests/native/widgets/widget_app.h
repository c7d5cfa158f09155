#pragma once
// The real application, headless, on a virtual clock that no test advances
// unless it means to, with the simulated shell on its desktop and the widget
// code's lines collected.
#include <future>
#include <memory>

#include "desk_fixture.h"
#include "framework/headless/headless_backend.h"
#include "lib/run.h"
#include "test_app.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets::testing {

struct WidgetApp {
  NeighbourReset reset;  // before the application: it fills the widgets' slot again
  WidgetApp() {
    norlet::test::use_private_runtime_dir();
    auto backend = std::make_unique<framework::HeadlessBackend>();
    auto* raw = backend.get();
    auto built = build_application(std::move(backend), {"norlet"});
    built->desktop().set_clock(clock);
    built->states().manage<WidgetRuntime>(
        std::make_shared<WidgetRuntime>(built->desktop(), widget_flags(), collecting(lines)));
    run = std::make_unique<norlet::test::RunningApp>(std::move(built), raw);
    shell = std::make_unique<sim::DesktopWindows>(app().desktop());
    flush();
  }
  ~WidgetApp() {
    shell.reset();
    run.reset();
  }
  framework::App& app() { return run->app(); }
  WidgetRuntime& rt() { return widget_runtime(app()); }
  Desktop& d() { return app().desktop(); }
  // Runs everything posted to the main thread so far (twice: posts post again).
  void flush() {
    for (int i = 0; i < 2; ++i) app().run_on_main([] {}).wait_for(std::chrono::seconds(2));
  }
  template <class F> auto on_main(F fn) {
    auto f = app().run_on_main(std::move(fn));
    f.wait();
    flush();
    return f.get();
  }
  std::shared_ptr<framework::ScriptedPage> page(const std::string& label) { return run->backend().page(label); }
  std::vector<std::string> events(const std::string& label, const std::string& name) {
    std::vector<std::string> out;
    if (auto p = page(label))
      for (auto& [e, payload] : p->events())
        if (e == name) out.push_back(payload.dump());
    return out;
  }

  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  std::shared_ptr<Lines> lines = std::make_shared<Lines>();
  std::unique_ptr<norlet::test::RunningApp> run;
  std::unique_ptr<sim::DesktopWindows> shell;
};

}  // namespace norlet::widgets::testing
