#pragma once
// HTTP/1.1 pieces of the share server: reading one bounded request, header and
// query lookup, the peer rule and the response writers.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>

#include "local_share/share_request.h"

namespace norlet::local_share {

// Reads exactly one request; the error text says why the connection is dropped.
std::expected<ShareRequest, std::string> read_share_request(const ReceiveFn& receive);

bool is_lan_peer(const sockaddr_storage& address);
std::string peer_ip_text(const sockaddr_storage& address);

// Pages and text answers may take a slow reader a while; only a reader that
// takes nothing for this long is given up.
inline constexpr int kSendProgressTimeoutMs = 10000;

// Sends every byte; a send that writes nothing fails, and so does a wait of
// kSendProgressTimeoutMs without progress (ETIMEDOUT). `cut` answers how long
// until the answer must end (zero: now, ECANCELED); a wait for the peer never
// outlasts it.
using SendCut = std::function<std::chrono::milliseconds()>;
std::expected<void, int> send_all(int socket, std::string_view bytes, const SendCut& cut = {});
std::expected<void, int> write_response_head(int socket, std::string_view status, std::string_view content_type,
                                             std::uint64_t content_length);
std::expected<void, int> write_share_response(int socket, std::string_view status, std::string_view content_type,
                                              std::string_view body, const SendCut& cut = {});

// The answer to a connection over a cap, sent without waiting (the listener
// sends it); then whatever the peer already sent is dropped, so that closing
// the socket does not reset the connection before the peer reads the answer.
inline constexpr int kBusyRetryAfterSecs = 5;
void refuse_busy_connection(int socket);
// The same answer on a connection thread, for a request that waited too long.
std::expected<void, int> write_busy_response(int socket);

inline constexpr const char* kTextPlain = "text/plain; charset=utf-8";
inline constexpr const char* kTextHtml = "text/html; charset=utf-8";

}  // namespace norlet::local_share
