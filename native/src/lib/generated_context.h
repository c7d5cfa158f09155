#pragma once
#include "framework/context.h"
#include "lib/build_settings.h"

namespace norlet {

inline constexpr const char* kProductName = "Norlet";
inline constexpr const char* kVersion = build::kVersion;

// The compiled-in configuration, package information, icon, gate and assets.
framework::Context generated_context(framework::AssetSource assets);

// The default window icon: 16x16 RGBA, 1,024 bytes.
std::vector<std::uint8_t> default_window_icon();

}  // namespace norlet
