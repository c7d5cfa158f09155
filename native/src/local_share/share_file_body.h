#pragma once
// The body of a file response, whole or one range: the kernel moves the
// file's pages to the socket, one chunk per pass of the share's gate.
#include <cstdint>

#include "local_share/share_tar.h"

namespace norlet::local_share {

// Sends `length` bytes of `fd` from `first` in chunks of at most `chunk`
// bytes: the gate is passed and progress reported for every chunk, a stalled
// peer is given up after the share's stall limit, and a file that ends early
// fails with "source file changed during transfer". The file position is
// where the body starts (the copying fallback reads from it).
TransferResult send_file_body(const ShareStreamContext& ctx, int fd, std::uint64_t first, std::uint64_t length,
                              std::size_t chunk);

}  // namespace norlet::local_share
