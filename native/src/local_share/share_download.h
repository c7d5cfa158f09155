#pragma once
// The download route: target choice, admission under the limit, single files
// with one byte range, folders and multi-source shares as tar streams.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "local_share/share_http.h"
#include "local_share/share_tar.h"

namespace norlet::local_share {

inline constexpr std::size_t kFileChunkBytes = 65536;

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

// The one range a file response honours; nothing means the whole file.
std::optional<ByteRange> parse_share_range(std::string_view request_text, std::uint64_t size);

TransferResult send_share_file(const ShareStreamContext& ctx, std::string_view request_text, int fd,
                               std::string_view name);

// Answers the download path once the router's checks have passed.
// The ranges of one file asked for by one peer count as one download.
void serve_share_download(const ShareStreamContext& ctx, const ShareRequest& request,
                          const LocalShareSnapshot& snapshot, const std::string& peer_ip);

}  // namespace norlet::local_share
