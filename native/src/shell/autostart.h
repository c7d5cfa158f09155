#pragma once
#include <expected>
#include <string>

#include "framework/app.h"

namespace norlet::shell {

// The start-at-login entry named after the product.
std::expected<bool, std::string> autostart_enabled(const framework::App& app);
// Writes the entry with the current program path and approves it.
std::expected<void, std::string> enable_autostart(const framework::App& app);

}  // namespace norlet::shell
