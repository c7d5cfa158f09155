/*
 * Logs power request calls and tracks one on/off flag per kind, with switches that make create or
 * set fail. The mutex covers the log and the flags together.
 */
#include "platform/sim/power_requests.h"

namespace norlet::platform {

std::expected<PowerRequest, std::string> sim::PowerRequests::create(const std::string& reason) {
  std::lock_guard lock(mutex_);
  // Logged before the failure check, so calls() also shows failed attempts, while reasons() holds
  // successful ones alone.
  calls_.push_back({"create"});
  if (fail_create_) return std::unexpected(std::string("power request unavailable"));
  reasons_.push_back(reason);
  return next_++;
}

// The handle is ignored: the flags are shared by all requests, so a clear through one handle also
// ends what another one set.
bool sim::PowerRequests::set(PowerRequest, PowerRequestKind kind) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"set", kind});
  // A failed set leaves the flag as it was; clear does not consult this switch.
  if (fail_set_) return false;
  (kind == PowerRequestKind::SystemRequired ? system_ : display_) = true;
  return true;
}

bool sim::PowerRequests::clear(PowerRequest, PowerRequestKind kind) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"clear", kind});
  (kind == PowerRequestKind::SystemRequired ? system_ : display_) = false;
  return true;
}

std::vector<sim::PowerRequests::Call> sim::PowerRequests::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}
std::vector<std::string> sim::PowerRequests::reasons() const {
  std::lock_guard lock(mutex_);
  return reasons_;
}
bool sim::PowerRequests::active(PowerRequestKind kind) const {
  std::lock_guard lock(mutex_);
  return kind == PowerRequestKind::SystemRequired ? system_ : display_;
}
void sim::PowerRequests::fail_create(bool fail) {
  std::lock_guard lock(mutex_);
  fail_create_ = fail;
}
void sim::PowerRequests::fail_set(bool fail) {
  std::lock_guard lock(mutex_);
  fail_set_ = fail;
}

}  // namespace norlet::platform
