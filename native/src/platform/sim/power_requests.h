#pragma once
// The simulated desktop's stand-in for platform::PowerRequests.
#include <cstdint>
#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include "platform/power_requests.h"

namespace norlet::platform::sim {

// Records every call; a test can make creation or setting fail.
class PowerRequests : public platform::PowerRequests {
 public:
  struct Call {
    std::string op;  // "create", "set", "clear"
    PowerRequestKind kind = PowerRequestKind::SystemRequired;
    bool operator==(const Call&) const = default;
  };
  std::expected<PowerRequest, std::string> create(const std::string& reason) override;
  bool set(PowerRequest request, PowerRequestKind kind) override;
  bool clear(PowerRequest request, PowerRequestKind kind) override;

  std::vector<Call> calls() const;
  std::vector<std::string> reasons() const;
  bool active(PowerRequestKind kind) const;
  void fail_create(bool fail);
  void fail_set(bool fail);

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::vector<std::string> reasons_;
  bool system_ = false, display_ = false, fail_create_ = false, fail_set_ = false;
  PowerRequest next_ = 1;
};

}  // namespace norlet::platform::sim
