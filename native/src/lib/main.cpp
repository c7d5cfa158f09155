#include <cstdio>
#include <pthread.h>

#include "framework/headless/headless_backend.h"
#include "lib/run.h"
#include "lib/run_events.h"

namespace norlet {

int run(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  std::fprintf(stderr, "[norlet] no display backend is built yet; running headless\n");
  auto app = build_application(std::make_unique<framework::HeadlessBackend>(), std::move(args));
  return app->run(on_run_event);
}

}  // namespace norlet

int main(int argc, char** argv) {
  pthread_setname_np(pthread_self(), "main");
  return norlet::run(argc, argv);
}
