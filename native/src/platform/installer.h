#pragma once
// Starts a verified update installer. The updater hands over the installer's
// bytes only after the signature check; the service writes them to a private
// file and starts it, detached from this process.
#include <expected>
#include <mutex>
#include <string>
#include <vector>

namespace norlet::platform {

struct InstallRequest {
  std::string file_name;           // the installer's own name, for the temp file
  std::string bytes;               // the installer itself
  std::vector<std::string> args;   // the passive-mode switches
};

class Installer {
 public:
  virtual ~Installer() = default;
  // Succeeds once the installer process really runs.
  virtual std::expected<void, std::string> start(const InstallRequest& request) = 0;
};

// Runs the installer as a program of its own from the private temp folder.
class LinuxInstaller : public Installer {
 public:
  std::expected<void, std::string> start(const InstallRequest& request) override;
};

}  // namespace norlet::platform
