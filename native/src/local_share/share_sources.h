#pragma once
// Picking what to share: checking each chosen item and describing it.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "core/uuid.h"
#include "framework/command_error.h"
#include "local_share/local_share_state.h"

namespace norlet::local_share {

inline constexpr std::size_t kShareNameChars = 180;

std::expected<LocalShareSource, CommandError> scan_share_source(const std::filesystem::path& chosen);
std::expected<std::vector<LocalShareSource>, CommandError> scan_share_sources(
    const std::vector<std::filesystem::path>& chosen);
std::string share_display_name(const std::filesystem::path& canonical);

// The item's canonical path with every link resolved.
std::expected<std::filesystem::path, std::string> canonical_share_path(const std::filesystem::path& path);

// 24 random bytes as 48 lower-case hex digits.
std::string random_hex_token();

CommandError source_not_readable();
CommandError symlink_source_rejected();

}  // namespace norlet::local_share
