/*
 * Moves a share's bytes while obeying its pause and end state, and holds the download-name header
 * and socket-reset helpers. read_file_gated and send_all_gated pass through wait_share_gate before
 * they touch the file or socket, so a paused share stops between pieces and an ended one fails
 * with the stopped error. Progress is reported as bytes are read from the file, not as the peer
 * takes them.
 */
#include "local_share/share_transfer.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/try.h"
#include "local_share/share_text.h"

namespace norlet::local_share {
namespace {
constexpr auto kPausePoll = std::chrono::milliseconds(50);
constexpr std::size_t kMaxSendBytes = 2147483647;
constexpr std::size_t kFallbackNameChars = 180;
}  // namespace

// The end is tested before the pause, so a share ended while paused lets its waiting threads go at
// the next 50 ms poll.
TransferResult wait_share_gate(const LocalShareSession& session) {
  for (;;) {
    if (session_has_ended(session)) return std::unexpected(share_stopped_error());
    if (!session.paused.load()) return {};
    std::this_thread::sleep_for(kPausePoll);
  }
}

// stall_limit bounds the time without an accepted byte, not the whole transfer, so a slow peer
// that keeps reading is not cut off.
TransferResult send_all_gated(int socket, const LocalShareSession& session, std::chrono::milliseconds stall_limit,
                              std::string_view bytes) {
  using Clock = std::chrono::steady_clock;
  auto last_progress = Clock::now();
  while (!bytes.empty()) {
    // A pause is the owner's wait, not the peer's stall.
    bool held = session.paused.load();
    if (auto gate = wait_share_gate(session); !gate) return gate;
    if (held) last_progress = Clock::now();
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a signal that
    // could end the process. After a short send the loop goes on with the rest.
    auto n = ::send(socket, bytes.data(), std::min(bytes.size(), kMaxSendBytes), MSG_NOSIGNAL);
    if (n < 0) {
      // The 250 ms send time-out brings a stalled send back here to check the gate.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        if (Clock::now() - last_progress < stall_limit) continue;
        return std::unexpected(TransferError{TransferError::Kind::Io, "the peer stopped reading"});
      }
      return std::unexpected(TransferError{TransferError::Kind::Io, std::strerror(errno)});
    }
    if (n == 0) return std::unexpected(TransferError{TransferError::Kind::Io, "failed to write whole buffer"});
    bytes.remove_prefix(static_cast<std::size_t>(n));
    last_progress = Clock::now();
  }
  return {};
}

std::expected<std::size_t, TransferError> read_file_gated(int fd, char* buffer, std::size_t size,
                                                          LocalShareSession& session, framework::App& app) {
  NORLET_TRY(wait_share_gate(session));
  for (;;) {
    auto n = ::read(fd, buffer, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(TransferError{TransferError::Kind::Io, std::strerror(errno)});
    }
    if (n > 0) emit_share_progress(session, app, static_cast<std::uint64_t>(n), false);
    return static_cast<std::size_t>(n);
  }
}

// Gives a plain ASCII name for older clients and the exact one percent-encoded by byte. "é a.tar"
// yields filename="__a.tar" and filename*=UTF-8''%C3%A9%20a.tar. Quotes and line breaks are
// replaced or encoded, so a name cannot break out of the header.
std::string attachment_disposition(std::string_view file_name) {
  std::string fallback;
  std::size_t kept = 0;
  for (char32_t c : utf8_scalars(file_name)) {
    if (kept == kFallbackNameChars) break;
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_';
    fallback += plain ? static_cast<char>(c) : '_';
    ++kept;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kKept = "!#$&+-.^_`|~";
  std::string encoded;
  for (unsigned char b : file_name) {
    bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                 kKept.find(static_cast<char>(b)) != std::string_view::npos;
    if (plain) {
      encoded += static_cast<char>(b);
    } else {
      encoded += '%';
      encoded += kHex[b >> 4];
      encoded += kHex[b & 0xF];
    }
  }
  return "attachment; filename=\"" + fallback + "\"; filename*=UTF-8''" + encoded;
}

// Lingering for zero seconds makes close drop unsent data and send a reset, so the peer sees a
// failure rather than a normal end.
void abort_on_close(int socket) {
  linger l{1, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

// Acts without waiting for close; the descriptor itself stays open and still has to be closed.
void reset_now(int socket) {
  abort_on_close(socket);
  // Disconnecting a TCP socket resets it and empties its queues at once.
  sockaddr unspecified{};
  unspecified.sa_family = AF_UNSPEC;
  (void)::connect(socket, &unspecified, sizeof unspecified);
}

}  // namespace norlet::local_share
