#pragma once
// The update facility: asks the manifest, downloads the package with progress,
// verifies its minisign signature and hands the installer to the platform.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/json.h"
#include "platform/installer.h"
#include "shell/update_manifest.h"

namespace norlet::shell {

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string install_mode;  // "passive"
};

// Reads the `updater` entry of the plugin settings.
std::expected<UpdaterSettings, std::string> updater_settings(const Json& plugins);

struct DownloadProgress {
  std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)> on_chunk;
  std::function<void()> on_finished;
};

// The package is held in memory to be checked, so it has a bound; installers
// of this program are a few tens of MiB.
inline constexpr std::uint64_t kMaxPackageBytes = 256ull << 20;
inline constexpr std::uint64_t kMaxManifestBytes = 1u << 20;
// A server that takes the connection and then sends nothing is given up.
inline constexpr long kUpdateConnectTimeoutMs = 15000;
inline constexpr long kUpdateStallTimeoutMs = 30000;
inline constexpr long kManifestTotalTimeoutMs = 60000;

struct UpdaterLimits {
  std::uint64_t max_package_bytes = kMaxPackageBytes;
  long stall_timeout_ms = kUpdateStallTimeoutMs;
};

class Updater {
 public:
  Updater(UpdaterSettings settings, std::string current_version, UpdateTarget target = {});

  // A newer release, nothing when the running version is current.
  std::expected<std::optional<Release>, std::string> check() const;
  // The package bytes, verified against the configured key.
  std::expected<std::string, std::string> download(const Release& release, const DownloadProgress& progress) const;
  // Takes the installer out of the package and starts it.
  std::expected<void, std::string> install(const Release& release, const std::string& package,
                                           platform::Installer& installer) const;

  const std::string& current_version() const { return current_version_; }
  void set_limits(const UpdaterLimits& limits) { limits_ = limits; }

 private:
  UpdaterSettings settings_;
  std::string current_version_;
  UpdateTarget target_;
  UpdaterLimits limits_;
};

// The installer file inside a zip package, or the package itself.
struct InstallerFile {
  std::string name;
  std::string bytes;
};
std::expected<InstallerFile, std::string> installer_from_package(const std::string& package, const std::string& url);

}  // namespace norlet::shell
