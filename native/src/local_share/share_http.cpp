/*
 * Builds and sends the share server's HTTP answers and decides which peer addresses count as
 * local. Ordinary and busy answers get their head from format_head, which always announces
 * Connection: close. Apart from the one-shot refusal of a connection over a cap, bytes leave
 * through send_all, which does its own waiting with poll and reports failures as errno values.
 */
#include "local_share/share_http.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <chrono>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>

#include "local_share/share_text.h"

namespace norlet::local_share {
namespace {

constexpr std::size_t kMaxSendBytes = 2147483647;
constexpr std::string_view kBusyBody = "Too many connections. Retry shortly.";
constexpr std::size_t kBusyDrainBytes = 16384;

// Each line in extra_lines must bring its own CRLF, because the Connection line and the blank line
// that ends the head follow directly.
std::string format_head(std::string_view status, std::string_view content_type, std::uint64_t content_length,
                        std::string_view extra_lines) {
  std::string head;
  head += "HTTP/1.1 ";
  head += status;
  head += "\r\nContent-Type: ";
  head += content_type;
  head += "\r\nContent-Length: " + std::to_string(content_length);
  head +=
      "\r\nCache-Control: no-store\r\n"
      "X-Content-Type-Options: nosniff\r\n"
      "Referrer-Policy: no-referrer\r\n"
      "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action "
      "'self'; frame-ancestors 'none'\r\n";
  head += extra_lines;
  head += "Connection: close\r\n\r\n";
  return head;
}

std::string busy_response() {
  return format_head("503 Service Unavailable", kTextPlain, kBusyBody.size(),
                     "Retry-After: " + std::to_string(kBusyRetryAfterSecs) + "\r\n") +
         std::string(kBusyBody);
}

}  // namespace

std::expected<ShareRequest, std::string> read_share_request(const ReceiveFn& receive) {
  ShareRequest out;
  std::string error;
  if (!read_share_request_into(receive, out, error)) return std::unexpected(error);
  return out;
}

bool is_lan_peer(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    const auto* sin = reinterpret_cast<const sockaddr_in*>(&address);
    auto a = reinterpret_cast<const std::uint8_t*>(&sin->sin_addr);
    // The mask covers 172.16 to 172.31: 31 is 0x1F and gives 0x10, while 32 is 0x20 and fails. The
    // bytes are in network order, so a[0] is the first number of the address.
    return a[0] == 10 || a[0] == 127 || (a[0] == 172 && (a[1] & 0xF0) == 0x10) || (a[0] == 192 && a[1] == 168);
  }
  if (address.ss_family == AF_INET6) {
    const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(&address);
    const auto* a = sin6->sin6_addr.s6_addr;
    static const std::uint8_t kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(a, kLoopback, 16) == 0 || a[0] == 0xFC || a[0] == 0xFD;
  }
  return false;
}

std::string peer_ip_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
  }
  return text;
}

std::expected<void, int> send_all(int socket, std::string_view bytes, const SendCut& cut) {
  using Clock = std::chrono::steady_clock;
  auto give_up_at = Clock::now() + std::chrono::milliseconds(kSendProgressTimeoutMs);
  while (!bytes.empty()) {
    const auto until_cut = cut ? cut() : std::chrono::milliseconds::max();
    // Checked before every send, so a reader that keeps taking bytes is cut off as well as a
    // stalled one.
    if (until_cut <= std::chrono::milliseconds(0)) return std::unexpected(ECANCELED);
    // MSG_DONTWAIT keeps the wait in the poll below, where both limits apply, even on a blocking
    // socket. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end
    // the process.
    auto n = ::send(socket, bytes.data(), std::min(bytes.size(), kMaxSendBytes), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      // Progress restarts the limit, so it bounds one stall and not the whole transfer.
      give_up_at = Clock::now() + std::chrono::milliseconds(kSendProgressTimeoutMs);
      continue;
    }
    if (n == 0) return std::unexpected(EPIPE);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(errno);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up_at - Clock::now()).count();
    if (left <= 0) return std::unexpected(ETIMEDOUT);
    pollfd p{socket, POLLOUT, 0};
    // Without a cut, until_cut is the largest possible value, so the smaller of the two is at most
    // kSendProgressTimeoutMs and fits the int that poll takes.
    auto wait = std::min<long long>(left, until_cut.count());
    // A timeout or an interrupted poll is not an error here: the loop goes round and tests the
    // cut, the send and the stall limit again.
    if (::poll(&p, 1, static_cast<int>(wait)) < 0 && errno != EINTR) return std::unexpected(errno);
  }
  return {};
}

std::expected<void, int> write_response_head(int socket, std::string_view status, std::string_view content_type,
                                             std::uint64_t content_length) {
  return send_all(socket, format_head(status, content_type, content_length, ""));
}

std::expected<void, int> write_share_response(int socket, std::string_view status, std::string_view content_type,
                                              std::string_view body, const SendCut& cut) {
  // A failed head returns at once, so no body is sent without it.
  if (auto r = write_response_head(socket, status, content_type, body.size()); !r) return r;
  return send_all(socket, body, cut);
}

void refuse_busy_connection(int socket) {
  auto answer = busy_response();
  (void)!::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(socket, SHUT_WR);
  char sink[4096];
  // Stops at the first read that has nothing ready, and after about 16 KiB at the latest, so a
  // peer that keeps sending cannot hold up the listener.
  for (std::size_t dropped = 0; dropped < kBusyDrainBytes;) {
    auto n = ::recv(socket, sink, sizeof sink, MSG_DONTWAIT);
    if (n <= 0) break;
    dropped += static_cast<std::size_t>(n);
  }
}

std::expected<void, int> write_busy_response(int socket) { return send_all(socket, busy_response()); }

}  // namespace norlet::local_share
