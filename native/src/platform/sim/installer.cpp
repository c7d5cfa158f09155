/*
 * Logs install requests instead of running them, unless a failure message is set.
 */
#include "platform/sim/installer.h"

namespace norlet::platform {

std::expected<void, std::string> sim::Installer::start(const InstallRequest& request) {
  std::lock_guard lock(mutex_);
  // A refused start is not logged; an empty message lets starts succeed again.
  if (!failure_.empty()) return std::unexpected(failure_);
  starts_.push_back(request);
  return {};
}

std::vector<InstallRequest> sim::Installer::starts() const {
  std::lock_guard lock(mutex_);
  return starts_;
}

void sim::Installer::fail_with(std::string message) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(message);
}

}  // namespace norlet::platform
