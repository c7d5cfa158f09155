#include <cstdio>
#include <pthread.h>

#include "framework/gtk/gtk_backend.h"
#include "framework/test_channel/test_channel_rig.h"
#include "framework/startup_timeline.h"
#include "core/debug_log.h"
#include "lib/build_settings.h"
#include "lib/generated_context.h"
#include "platform/linux/desktop_source.h"
#include "platform/linux/linux_services.h"
#include "platform/services.h"
#include "lib/run.h"
#include "lib/run_events.h"

namespace norlet {

int run(int argc, char** argv) {
  framework::set_startup_sink([](std::string_view line) { debug_log(line); });
  framework::note_startup_stage("main");
  std::vector<std::string> args(argv, argv + argc);
  // Norlet shows its pages in real windows; without an X display there is
  // nothing it can do.
  auto backend = framework::GtkBackend::create();
  if (!backend) {
    std::fprintf(stderr, "[norlet] %s. Norlet needs an X display to show its windows: start it from a desktop "
                         "session, or under xvfb-run.\n", backend.error().c_str());
    return 1;
  }
  platform::linux_desktop::install_linux_services(platform::services(), build::kIdentifier, kProductName);
  auto& gtk = **backend;
  auto app = build_application(std::move(*backend), std::move(args));
  platform::linux_desktop::load_monitors(app->desktop());
  // Only with NORLET_TEST_CHANNEL: queued dialog answers, the simulated shell, a virtual clock.
  auto test_rig = framework::TestRig::install(*app, gtk);
  // Other programs' windows and the window manager's acts, unless the
  // simulated shell stands for the desktop.
  std::unique_ptr<platform::linux_desktop::DesktopSource> desktop_source;
  if (!test_rig || !test_rig->simulated_shell()) {
    desktop_source = platform::linux_desktop::DesktopSource::start(
        app->desktop(), {.own_window = [&gtk](std::uint64_t xid) { return gtk.model_window_of(xid); },
                         .show_desktop = [&gtk](bool shown) { gtk.manager_shows_desktop(shown); }});
  }
  int code = app->run(on_run_event);
  desktop_source.reset();
  if (test_rig) test_rig->stop();
  return code;
}

}  // namespace norlet

int main(int argc, char** argv) {
  pthread_setname_np(pthread_self(), "main");
  return norlet::run(argc, argv);
}
