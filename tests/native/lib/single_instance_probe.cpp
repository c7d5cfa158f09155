// A tiny program around the single-instance plugin: the first copy waits for
// a second launch and prints what it was handed.
#include <cstdio>

#include "framework/headless/headless_backend.h"
#include "framework/single_instance.h"

using namespace norlet::framework;

int main(int argc, char** argv) {
  Builder builder;
  builder.backend(std::make_unique<HeadlessBackend>());
  builder.plugin(single_instance_plugin(
      [](App& app, std::vector<std::string> args, std::string cwd) {
        std::string joined;
        for (auto& a : args) joined += (joined.empty() ? "" : ",") + a;
        std::printf("second launch: args=%s cwd=%s\n", joined.c_str(), cwd.c_str());
        std::fflush(stdout);
        app.request_exit(0);
      },
      std::vector<std::string>(argv + 1, argv + argc)));
  Context ctx;
  ctx.config.identifier = "test.norlet.instance-probe";
  auto app = builder.build(std::move(ctx));
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().c_str());
    return 2;
  }
  std::printf("listening\n");
  std::fflush(stdout);
  return (*app)->run([](App&, RunEvent&) {});
}
