/*
 * Answers two questions about the machine's network: which adapters exist with which addresses,
 * and which interfaces carry an IPv4 default route. The first comes from getifaddrs, the second
 * from the kernel's route table in /proc, and both identify an interface by its if_nametoindex
 * number, so the results can be matched.
 */
#include <cerrno>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sstream>

#include "platform/network_adapters.h"

namespace norlet::platform {

std::expected<std::vector<NetworkAdapter>, std::string> LinuxNetworkAdapters::list() {
  ifaddrs* head = nullptr;
  if (::getifaddrs(&head) != 0) return std::unexpected(std::string(std::strerror(errno)));
  std::vector<NetworkAdapter> out;
  // getifaddrs gives one entry per address, so entries are merged by name. The returned reference
  // lasts only until the next call, since push_back may move the elements.
  auto adapter_for = [&](const char* name) -> NetworkAdapter& {
    for (auto& a : out)
      if (a.friendly_name == name) return a;
    NetworkAdapter a;
    a.friendly_name = name;
    a.if_index = ::if_nametoindex(name);
    out.push_back(std::move(a));
    return out.back();
  };
  for (ifaddrs* it = head; it; it = it->ifa_next) {
    if (!it->ifa_name) continue;
    auto& adapter = adapter_for(it->ifa_name);  // adapters without an address are listed too
    if (!it->ifa_addr) continue;
    if (it->ifa_addr->sa_family == AF_INET) {
      const auto* sin = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
      UnicastAddress a;
      a.ipv4 = true;
      // Copied in network byte order; IPv4 fills just the first four bytes.
      std::memcpy(a.bytes.data(), &sin->sin_addr, 4);
      adapter.addresses.push_back(a);
    } else if (it->ifa_addr->sa_family == AF_INET6) {
      const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(it->ifa_addr);
      UnicastAddress a;
      a.ipv4 = false;
      std::memcpy(a.bytes.data(), &sin6->sin6_addr, 16);
      adapter.addresses.push_back(a);
    }
  }
  ::freeifaddrs(head);
  return out;
}

std::expected<std::vector<std::uint32_t>, std::string> LinuxNetworkAdapters::default_route_interfaces() {
  std::ifstream in("/proc/net/route");
  if (!in) return std::unexpected(std::string("route table not readable"));
  std::string line;
  std::getline(in, line);  // column titles
  std::vector<std::uint32_t> out;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string iface, destination;
    if (!(fields >> iface >> destination)) continue;
    // A default route has the all-zero destination. Two such routes on one interface list its
    // index twice.
    if (destination != "00000000") continue;
    // Index 0 means that the name no longer belongs to an interface, so it is skipped.
    if (auto index = ::if_nametoindex(iface.c_str())) out.push_back(index);
  }
  return out;
}

}  // namespace norlet::platform
