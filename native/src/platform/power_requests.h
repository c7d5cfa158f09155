#pragma once
// Keeps the system (and optionally the display) awake while a request is set.
#include <cstdint>
#include <expected>
#include <mutex>
#include <string>
#include <vector>

namespace norlet::platform {

enum class PowerRequestKind { SystemRequired, DisplayRequired };
using PowerRequest = std::uint64_t;

class PowerRequests {
 public:
  virtual ~PowerRequests() = default;
  virtual std::expected<PowerRequest, std::string> create(const std::string& reason) = 0;
  virtual bool set(PowerRequest request, PowerRequestKind kind) = 0;
  virtual bool clear(PowerRequest request, PowerRequestKind kind) = 0;
};

// Records every call; a test can make creation or setting fail.
class RecordingPowerRequests : public PowerRequests {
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

}  // namespace norlet::platform
