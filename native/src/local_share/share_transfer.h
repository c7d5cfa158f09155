#pragma once
// What every transfer of a share goes through: the pause/stop/expiry gate, the
// gated writer, and the Content-Disposition value.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "local_share/local_share_state.h"

namespace norlet::local_share {

struct TransferError {
  enum class Kind { Interrupted, WouldBlock, PermissionDenied, InvalidInput, SourceChanged, Io };
  Kind kind = Kind::Io;
  std::string message;
};
using TransferResult = std::expected<void, TransferError>;

inline TransferError share_stopped_error() { return {TransferError::Kind::Interrupted, "share stopped"}; }

// Returns once the transfer may go on; waits while paused.
TransferResult wait_share_gate(const LocalShareSession& session);

// Sends all bytes, passing the gate before every send; a send time-out is
// retried until the peer has taken nothing for `stall_limit` outside a pause.
TransferResult send_all_gated(int socket, const LocalShareSession& session, std::chrono::milliseconds stall_limit,
                              std::string_view bytes);

// Reads up to `size` bytes of an open file after passing the gate, and reports
// what it read as progress. 0 means the end of the file.
std::expected<std::size_t, TransferError> read_file_gated(int fd, char* buffer, std::size_t size,
                                                          LocalShareSession& session, framework::App& app);

std::string attachment_disposition(std::string_view file_name);

// Makes the close of this socket a reset, so the peer sees a broken transfer
// rather than one that merely ended.
void abort_on_close(int socket);
// Resets the connection now and drops what the kernel still queued for the
// peer, without waiting for the socket's close.
void reset_now(int socket);

}  // namespace norlet::local_share
