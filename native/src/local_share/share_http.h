#pragma once
// HTTP/1.1 pieces of the share server: reading one bounded request, header and
// query lookup, the peer rule and the response writers.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>

#include "local_share/share_request.h"

namespace norlet {

// Reads exactly one request; the error text says why the connection is dropped.
std::expected<ShareRequest, std::string> read_share_request(const ReceiveFn& receive);

bool is_lan_peer(const sockaddr_storage& address);
std::string peer_ip_text(const sockaddr_storage& address);

// Sends every byte; a send that writes nothing fails.
std::expected<void, int> send_all(int socket, std::string_view bytes);
std::expected<void, int> write_response_head(int socket, std::string_view status, std::string_view content_type,
                                             std::uint64_t content_length);
std::expected<void, int> write_share_response(int socket, std::string_view status, std::string_view content_type,
                                              std::string_view body);

inline constexpr const char* kTextPlain = "text/plain; charset=utf-8";
inline constexpr const char* kTextHtml = "text/html; charset=utf-8";

}  // namespace norlet
