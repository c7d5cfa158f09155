/*
 * Hands out whatever adapter and route results were injected last, copied under one mutex so that
 * a test thread can replace them during a read.
 */
#include "platform/sim/network_adapters.h"

namespace norlet::platform {

// The bytes are stored in reading order: ipv4_address(10, 0, 0, 1) puts 10 in bytes[0] and 1 in
// bytes[3].
UnicastAddress ipv4_address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  UnicastAddress out;
  out.ipv4 = true;
  out.bytes[0] = a;
  out.bytes[1] = b;
  out.bytes[2] = c;
  out.bytes[3] = d;
  return out;
}

std::expected<std::vector<NetworkAdapter>, std::string> sim::NetworkAdapters::list() {
  std::lock_guard lock(mutex_);
  return adapters_;
}

std::expected<std::vector<std::uint32_t>, std::string> sim::NetworkAdapters::default_route_interfaces() {
  std::lock_guard lock(mutex_);
  return routes_;
}

void sim::NetworkAdapters::set_adapters(std::expected<std::vector<NetworkAdapter>, std::string> adapters) {
  std::lock_guard lock(mutex_);
  adapters_ = std::move(adapters);
}

void sim::NetworkAdapters::set_default_routes(std::expected<std::vector<std::uint32_t>, std::string> routes) {
  std::lock_guard lock(mutex_);
  routes_ = std::move(routes);
}

}  // namespace norlet::platform
