#include "local_share/share_file_body.h"

#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace norlet::local_share {
namespace {

using Clock = std::chrono::steady_clock;

TransferError body_io_error(int err) { return {TransferError::Kind::Io, std::strerror(err)}; }

TransferError body_source_changed(int socket) {
  abort_on_close(socket);
  return {TransferError::Kind::SourceChanged, "source file changed during transfer"};
}

// For a file the kernel cannot send from (some file systems): read into one
// buffer and send it, chunk by chunk.
TransferResult copy_body(const ShareStreamContext& ctx, int fd, std::uint64_t length, std::size_t chunk) {
  std::vector<char> buffer(chunk);
  while (length > 0) {
    if (auto gate = wait_share_gate(ctx.session); !gate) return gate;
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
    ssize_t n;
    do n = ::read(fd, buffer.data(), want);
    while (n < 0 && errno == EINTR);
    if (n < 0) return std::unexpected(body_io_error(errno));
    if (n == 0) return std::unexpected(body_source_changed(ctx.socket));
    if (auto r = send_gated(ctx, std::string_view(buffer.data(), static_cast<std::size_t>(n))); !r) return r;
    emit_share_progress(ctx.session, ctx.app, static_cast<std::uint64_t>(n), false);
    length -= static_cast<std::uint64_t>(n);
  }
  return {};
}

// sendfile takes no MSG_NOSIGNAL: while it runs this thread holds SIGPIPE
// back, so a peer that went away is an EPIPE answer and not the end of the
// program, and a SIGPIPE left pending by it is taken before the mask returns.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  ~PipeSignalHeld() {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) && !sigismember(&before_, SIGPIPE)) {
      timespec none{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &none) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sigset_t pipe_;
  sigset_t before_;
};

}  // namespace

TransferResult send_file_body(const ShareStreamContext& ctx, int fd, std::uint64_t first, std::uint64_t length,
                              std::size_t chunk) {
  PipeSignalHeld held_pipe;
  auto offset = static_cast<off_t>(first);
  auto last_progress = Clock::now();
  bool started = false;
  while (length > 0) {
    // A pause is the owner's wait, not the peer's stall.
    bool held = ctx.session.paused.load();
    if (auto gate = wait_share_gate(ctx.session); !gate) return gate;
    if (held) last_progress = Clock::now();
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length, chunk));
    auto n = ::sendfile(ctx.socket, fd, &offset, want);
    if (n < 0) {
      int err = errno;
      if (!started && (err == EINVAL || err == ENOSYS)) return copy_body(ctx, fd, length, chunk);
      // The socket's send time-out brings a stalled send back here to check the gate.
      if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) {
        if (Clock::now() - last_progress < ctx.state.limits.stalled_send) continue;
        return std::unexpected(TransferError{TransferError::Kind::Io, "the peer stopped reading"});
      }
      return std::unexpected(body_io_error(err));
    }
    if (n == 0) return std::unexpected(body_source_changed(ctx.socket));
    started = true;
    last_progress = Clock::now();
    emit_share_progress(ctx.session, ctx.app, static_cast<std::uint64_t>(n), false);
    length -= static_cast<std::uint64_t>(n);
  }
  return {};
}

}  // namespace norlet::local_share
