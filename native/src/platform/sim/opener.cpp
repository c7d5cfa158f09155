#include "platform/opener.h"

namespace norlet::platform {

std::expected<void, std::string> RecordingOpener::open_url(const std::string& url) {
  std::lock_guard lock(mutex_);
  if (!error_.empty()) return std::unexpected(error_);
  opened_.push_back({"url", url});
  return {};
}
std::expected<void, std::string> RecordingOpener::open_path(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (!error_.empty()) return std::unexpected(error_);
  opened_.push_back({"path", path});
  return {};
}
std::vector<RecordingOpener::Opened> RecordingOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}
void RecordingOpener::fail_with(std::string error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

}  // namespace norlet::platform
