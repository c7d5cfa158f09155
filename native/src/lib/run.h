#pragma once
#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"

namespace norlet {

// Registers plugins, states, hooks and the dispatcher, builds the configuration
// on its own thread and builds the application. Exits the process on failure
// (and, in a second process, with code 0 after the hand-off).
std::unique_ptr<framework::App> build_application(std::unique_ptr<framework::Backend> backend,
                                                  std::vector<std::string> argv);

// The whole program: build, run the event loop, return its exit code.
int run(int argc, char** argv);

}  // namespace norlet
