#pragma once
// Resolving what a peer asks for beneath a share's root. Every step is opened
// relative to the one before with O_NOFOLLOW, so neither "..", a symbolic link
// nor a swap between a check and the open can lead outside the root.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace norlet::local_share {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  ~UniqueFd();
  int get() const { return fd_; }
  int release();
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Plain names only: no NUL, backslash, ':' in a name, leading '/', or "..".
std::expected<std::vector<std::string>, std::string> normalize_relative_path(std::string_view text);

struct OpenedShareItem {
  UniqueFd fd;
  struct stat info {};
  std::vector<std::string> names;  // below the root
};

// Opens the root (which must still be the canonical path it was picked as) and
// then each name beneath it. Only regular files and directories are handed out.
std::expected<OpenedShareItem, std::string> open_share_item(const std::filesystem::path& root,
                                                           const std::vector<std::string>& names);
std::expected<OpenedShareItem, std::string> resolve_share_path(const std::filesystem::path& root,
                                                              std::string_view text);

// The path the kernel reports for an open descriptor.
std::expected<std::filesystem::path, std::string> fd_path(int fd);

}  // namespace norlet::local_share
