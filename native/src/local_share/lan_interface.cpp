/*
 * Finds the private IPv4 addresses a share may listen on and opens the TCP socket for it.
 * choose_lan_addresses turns the adapter listing into an ordered list without duplicates, and
 * bind_lan_listener walks such a list and keeps the first address that binds. Nothing is
 * remembered between calls, so each choice reflects the adapters as they are then.
 */
#include "local_share/lan_interface.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/diagnostics.h"
#include "local_share/share_text.h"

namespace norlet::local_share {
namespace {

constexpr int kListenBacklog = 128;
// Matched as substrings of the lowercased name, so entries must be lower case. The blank in " tun"
// and "tun " keeps a name like "Fortune" from matching.
constexpr const char* kVirtualWords[] = {"mihomo", "meta tunnel", "tunnel", "vpn", "tap", " tun", "tun ", "virtual",
                                         "vethernet", "hyper-v", "wsl", "vmware", "virtualbox", "docker",
                                         "tailscale", "zerotier", "bluetooth"};

void diagnostic(const std::string& text) { norlet::diagnostic("local-share", text); }

std::string os_error_text(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

Ipv4 to_ipv4(const platform::UnicastAddress& a) { return {a.bytes[0], a.bytes[1], a.bytes[2], a.bytes[3]}; }

}  // namespace

bool is_private_ipv4(const Ipv4& a) {
  // The 172 block is private only in part: a second byte of 31 passes, 32 does not.
  return a[0] == 10 || (a[0] == 172 && a[1] >= 16 && a[1] <= 31) || (a[0] == 192 && a[1] == 168);
}

bool is_virtual_adapter(const std::string& friendly_name) {
  auto lower = unicode_lower(friendly_name);
  for (const char* word : kVirtualWords)
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

std::string ipv4_text(const Ipv4& a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

std::vector<Ipv4> choose_lan_addresses(platform::NetworkAdapters& adapters) {
  struct Candidate {
    std::size_t position;
    bool is_virtual;
    Ipv4 address;
  };
  std::vector<Candidate> candidates;
  if (auto listed = adapters.list()) {
    std::size_t position = 0;
    for (const auto& adapter : *listed) {
      for (const auto& address : adapter.addresses) {
        // Counts skipped addresses too, so the position is the place in the whole listing.
        auto here = position++;
        if (!address.ipv4 || !is_private_ipv4(to_ipv4(address))) continue;
        candidates.push_back({here, is_virtual_adapter(adapter.friendly_name), to_ipv4(address)});
      }
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    // A virtual adapter at position 0 and physical ones at 1 and 2 come out as 1, 2, 0.
    if (a.is_virtual != b.is_virtual) return !a.is_virtual;
    return a.position < b.position;
  });
  std::vector<Ipv4> out;
  for (const auto& c : candidates)
    if (std::find(out.begin(), out.end(), c.address) == out.end()) out.push_back(c.address);

  // The adapter that carries the default route is offered last if nothing above found it.
  auto routes = adapters.default_route_interfaces();
  // A failed route lookup is no error; the list built so far is the answer.
  if (!routes || routes->empty()) return out;
  auto listed = adapters.list();
  if (!listed) return out;
  for (const auto& adapter : *listed) {
    if (std::find(routes->begin(), routes->end(), adapter.if_index) == routes->end()) continue;
    auto first = std::find_if(adapter.addresses.begin(), adapter.addresses.end(),
                              [](const platform::UnicastAddress& a) { return a.ipv4; });
    // Without an IPv4 address the search goes on to the next matching adapter; the first one that
    // has such an address ends it, added or not.
    if (first == adapter.addresses.end()) continue;
    auto address = to_ipv4(*first);
    if (is_private_ipv4(address) && std::find(out.begin(), out.end(), address) == out.end()) out.push_back(address);
    break;
  }
  return out;
}

std::expected<BoundListener, std::string> bind_lan_listener(const std::vector<Ipv4>& addresses) {
  // Stays the answer when the address list is empty.
  std::string last_error = "no address to listen on";
  for (const auto& address : addresses) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int err = 0;
    if (s < 0) {
      err = errno;
    } else {
      sockaddr_in sin{};
      sin.sin_family = AF_INET;
      sin.sin_port = 0;
      // The bytes are already in network order, so they are copied without a swap.
      std::memcpy(&sin.sin_addr, address.data(), 4);
      if (::bind(s, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 || ::listen(s, kListenBacklog) != 0) {
        // Saved before the close, which may overwrite errno.
        err = errno;
        ::close(s);
      }
    }
    // The open socket now belongs to the caller; BoundListener does not close it.
    if (err == 0) return BoundListener{s, address};
    last_error = os_error_text(err);
    diagnostic("skip unusable LAN interface " + ipv4_text(address) + ": " + last_error);
  }
  return std::unexpected(last_error);
}

}  // namespace norlet::local_share
