#include <cstdio>
#include <pthread.h>

#include "framework/gtk/gtk_backend.h"
#include "lib/run.h"
#include "lib/run_events.h"

namespace norlet {

int run(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // Norlet shows its pages in real windows; without an X display there is
  // nothing it can do.
  auto backend = framework::GtkBackend::create();
  if (!backend) {
    std::fprintf(stderr, "[norlet] %s. Norlet needs an X display to show its windows: start it from a desktop "
                         "session, or under xvfb-run.\n", backend.error().c_str());
    return 1;
  }
  auto app = build_application(std::move(*backend), std::move(args));
  return app->run(on_run_event);
}

}  // namespace norlet

int main(int argc, char** argv) {
  pthread_setname_np(pthread_self(), "main");
  return norlet::run(argc, argv);
}
