#pragma once
// Where a share listens: a private IPv4 address of this machine, wired and
// wireless adapters before virtual ones, and a port the system picks.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform/network_adapters.h"

namespace norlet::local_share {

using Ipv4 = std::array<std::uint8_t, 4>;

bool is_private_ipv4(const Ipv4& address);
bool is_virtual_adapter(const std::string& friendly_name);
std::string ipv4_text(const Ipv4& address);

std::vector<Ipv4> choose_lan_addresses(platform::NetworkAdapters& adapters);

struct BoundListener {
  int socket = -1;
  Ipv4 address{};
};

// Tries each address in order; the error is the last one's text.
std::expected<BoundListener, std::string> bind_lan_listener(const std::vector<Ipv4>& addresses);

}  // namespace norlet::local_share
