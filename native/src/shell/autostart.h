#pragma once
#include <expected>
#include <string>

#include "framework/app.h"

namespace norlet::shell {

// The program a start-at-login entry starts, from the running program's path
// (/proc/self/exe): the installed program is /usr/bin/norlet, a build folder's
// is its build/norlet.
std::string autostart_program(std::string running);
// The start-at-login entry named after the product.
std::expected<bool, std::string> autostart_enabled(const framework::App& app);
// Writes the entry with the current program path and approves it.
std::expected<void, std::string> enable_autostart(const framework::App& app);

}  // namespace norlet::shell
