#pragma once
// The simulated desktop's stand-in for platform::Installer.
#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include "platform/installer.h"

namespace norlet::platform::sim {

// Records every start; fails with `failure` when it is set.
class Installer : public platform::Installer {
 public:
  std::expected<void, std::string> start(const InstallRequest& request) override;
  std::vector<InstallRequest> starts() const;
  void fail_with(std::string message);

 private:
  mutable std::mutex mutex_;
  std::vector<InstallRequest> starts_;
  std::string failure_;
};

}  // namespace norlet::platform::sim
