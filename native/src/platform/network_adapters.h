#pragma once
// The machine's network adapters with their unicast addresses, and the
// interfaces that carry an IPv4 default route.
#include <array>
#include <cstdint>
#include <expected>
#include <mutex>
#include <string>
#include <vector>

namespace norlet::platform {

struct UnicastAddress {
  bool ipv4 = true;
  std::array<std::uint8_t, 16> bytes{};  // IPv4 uses the first four
};

struct NetworkAdapter {
  std::string friendly_name;
  std::uint32_t if_index = 0;
  std::vector<UnicastAddress> addresses;  // in the system's order
};

class NetworkAdapters {
 public:
  virtual ~NetworkAdapters() = default;
  // Every adapter, connected or not, in the system's order.
  virtual std::expected<std::vector<NetworkAdapter>, std::string> list() = 0;
  // Interface indexes of the IPv4 routes whose destination is 0.0.0.0, in table order.
  virtual std::expected<std::vector<std::uint32_t>, std::string> default_route_interfaces() = 0;
};

// getifaddrs and /proc/net/route.
class LinuxNetworkAdapters : public NetworkAdapters {
 public:
  std::expected<std::vector<NetworkAdapter>, std::string> list() override;
  std::expected<std::vector<std::uint32_t>, std::string> default_route_interfaces() override;
};

// An IPv4 address from its four bytes.
UnicastAddress ipv4_address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);

}  // namespace norlet::platform
