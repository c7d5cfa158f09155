#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/app.h"

namespace norlet::framework {

using SecondInstanceCallback =
    std::function<void(App& app, std::vector<std::string> args, std::string cwd)>;

// The Unix socket that keys the running instance: in $XDG_RUNTIME_DIR (or the
// private temp folder), named from the application identifier.
std::filesystem::path single_instance_socket_path(const std::string& identifier);

// One instance per user. In a second process the plugin hands the launch's
// arguments and working folder to the running instance and ends the process
// with code 0; in the first it listens and runs `callback` on the main thread.
Plugin single_instance_plugin(SecondInstanceCallback callback, std::vector<std::string> argv);

}  // namespace norlet::framework
