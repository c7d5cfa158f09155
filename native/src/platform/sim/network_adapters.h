#pragma once
// The simulated desktop's stand-in for platform::NetworkAdapters.
#include <array>
#include <cstdint>
#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include "platform/network_adapters.h"

namespace norlet::platform::sim {

// Answers whatever a test injected; with nothing injected there are no adapters.
class NetworkAdapters : public platform::NetworkAdapters {
 public:
  std::expected<std::vector<NetworkAdapter>, std::string> list() override;
  std::expected<std::vector<std::uint32_t>, std::string> default_route_interfaces() override;
  void set_adapters(std::expected<std::vector<NetworkAdapter>, std::string> adapters);
  void set_default_routes(std::expected<std::vector<std::uint32_t>, std::string> routes);

 private:
  std::mutex mutex_;
  std::expected<std::vector<NetworkAdapter>, std::string> adapters_{std::vector<NetworkAdapter>{}};
  std::expected<std::vector<std::uint32_t>, std::string> routes_{std::vector<std::uint32_t>{}};
};

}  // namespace norlet::platform::sim
