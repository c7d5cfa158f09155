#pragma once
#include "framework/context.h"
#include "lib/build_settings.h"

#include <string>

namespace norlet {

inline constexpr const char* kProductName = "Norlet";
inline constexpr const char* kVersion = build::kVersion;

// The compiled-in configuration, package information, icon, gate and assets.
framework::Context generated_context(framework::AssetSource assets);

// The service address the pages call: NORLET_SERVICE from the environment,
// else the build setting; and the page script that hands it to every page.
std::string service_address();
std::string service_address_script();

// The default window icon: 16x16 RGBA, 1,024 bytes.
std::vector<std::uint8_t> default_window_icon();

}  // namespace norlet
