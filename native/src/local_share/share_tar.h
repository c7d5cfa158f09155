#pragma once
// Folder downloads: one GNU tar stream produced while it is sent.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "local_share/share_paths.h"
#include "local_share/share_transfer.h"

namespace norlet::local_share {

inline constexpr std::size_t kTarBlock = 512;
inline constexpr std::size_t kArchiveReadBytes = 8192;
inline constexpr std::size_t kMaxOpenFolders = 10;

struct ArchiveRoot {
  std::filesystem::path path;
  std::string name;
  UniqueFd fd;  // already opened beneath the share root, or empty to open `path`
};

// The header block(s) of one entry, with a long-name record first when the
// name does not fit 100 bytes.
std::string tar_entry_header(std::string_view name, char type, std::uint32_t mode, std::uint64_t size,
                             std::int64_t mtime_secs);

std::expected<std::string, TransferError> safe_archive_path(std::string_view path);

struct ShareStreamContext {
  LocalShareState& state;
  LocalShareSession& session;
  framework::App& app;
  int socket;
};

// send_all_gated on the context's socket, with the share's stall limit.
inline TransferResult send_gated(const ShareStreamContext& ctx, std::string_view bytes) {
  return send_all_gated(ctx.socket, ctx.session, ctx.state.limits.stalled_send, bytes);
}

TransferResult stream_tar_archive(const ShareStreamContext& ctx, std::vector<ArchiveRoot> roots,
                                  std::string_view archive_name);

}  // namespace norlet::local_share
