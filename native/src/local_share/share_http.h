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

namespace norlet {

inline constexpr std::size_t kRequestChunkBytes = 1024;
inline constexpr std::size_t kHeaderWindowBytes = 16384;
inline constexpr std::size_t kMaxBodyBytes = 256;

struct ShareRequest {
  std::string text;
  std::string method;
  std::string target;
  std::string path;
  std::string body;
};

// One receive: bytes read, 0 at end of stream, -1 with errno on failure.
using ReceiveFn = std::function<long(char* buffer, std::size_t size)>;

// Reads exactly one request; the error text says why the connection is dropped.
std::expected<ShareRequest, std::string> read_share_request(const ReceiveFn& receive);
// Parses a complete request text (already checked as UTF-8).
ShareRequest parse_share_request(std::string text);

std::optional<std::string> find_request_header(std::string_view text, std::string_view name);
std::optional<std::uint64_t> find_content_length(std::string_view header);
std::optional<std::string> query_param(std::string_view text, std::string_view key);
bool parse_u64(std::string_view digits, std::uint64_t& out);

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
