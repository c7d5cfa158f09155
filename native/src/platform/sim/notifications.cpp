/*
 * Records each accepted notification in order, under the same mutex that guards the injected
 * error.
 */
#include "platform/sim/notifications.h"

namespace norlet::platform {

std::expected<void, std::string> sim::Notifier::show(const Notification& n) {
  std::lock_guard lock(mutex_);
  // Returning before the push keeps refused notifications out of shown().
  if (!error_.empty()) return std::unexpected(error_);
  shown_.push_back(n);
  return {};
}
std::vector<Notification> sim::Notifier::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}
void sim::Notifier::fail_with(std::string error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

}  // namespace norlet::platform
