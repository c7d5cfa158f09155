/*
 * Logs URLs and paths in one shared list, so their relative order survives, or refuses both kinds
 * while an error text is set.
 */
#include "platform/sim/opener.h"

namespace norlet::platform {

std::expected<void, std::string> sim::Opener::open_url(const std::string& url) {
  std::lock_guard lock(mutex_);
  if (!error_.empty()) return std::unexpected(error_);
  opened_.push_back({"url", url});
  return {};
}
std::expected<void, std::string> sim::Opener::open_path(const std::string& path) {
  std::lock_guard lock(mutex_);
  // A refused request leaves no entry, so opened() lists successes alone.
  if (!error_.empty()) return std::unexpected(error_);
  opened_.push_back({"path", path});
  return {};
}
std::vector<sim::Opener::Opened> sim::Opener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}
void sim::Opener::fail_with(std::string error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

}  // namespace norlet::platform
