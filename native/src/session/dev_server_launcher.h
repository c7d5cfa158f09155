#pragma once
// Starts the service's development server beside the program when the
// service address is this machine and the server does not answer.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace norlet::session {

inline constexpr int kLocalServerPolls = 40;
inline constexpr std::uint64_t kLocalServerPollMs = 500;
inline constexpr long kHealthTimeoutMs = 1200;
inline constexpr std::size_t kPrepDetailLimit = 1200;

// Only plain http on 127.0.0.1 or localhost, with a port or nothing after.
bool is_local_server_address(std::string_view server_url);
// The trimmed address without trailing "/", followed by "/health".
std::string health_url(std::string_view server_url);
bool local_server_healthy(std::string_view server_url);

struct LauncherEnv {
  // Searched in this order, each with its ancestors.
  std::vector<std::filesystem::path> roots;
  std::shared_ptr<platform::Clock> clock;
  std::function<bool(std::string_view)> healthy = local_server_healthy;
};

// The program's folder first, then the working folder: a server tree planted
// in whatever folder the program was started from must not win over ours.
LauncherEnv default_launcher_env();

// The folder `server` of the first root (or ancestor) that holds server/start.bat.
std::optional<std::filesystem::path> find_server_folder(const std::vector<std::filesystem::path>& roots);
std::filesystem::path server_interpreter(const std::filesystem::path& server_folder);

// true: healthy; false: not a local address. Errors are the page's texts.
std::expected<bool, std::string> ensure_local_server(std::string_view server_url, const LauncherEnv& env);

}  // namespace norlet::session
