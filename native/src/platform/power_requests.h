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

}  // namespace norlet::platform
