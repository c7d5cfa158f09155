/*
 * Turns a path asked for by a peer into an open descriptor below a share root. resolve_share_path
 * first reduces the text to plain names, then open_share_item walks them one directory at a time,
 * and the checks on type and location are made on descriptors already open, not on names that
 * could change meanwhile. UniqueFd owns each descriptor along the way, so an early error return
 * closes whatever was open.
 */
#include "local_share/share_paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/try.h"

namespace norlet::local_share {

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  // Without this guard a self-move would close the descriptor and then keep its number.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

std::expected<std::vector<std::string>, std::string> normalize_relative_path(std::string_view text) {
  const std::string unsafe = "unsafe shared path";
  if (text.find('\0') != std::string_view::npos || text.find('\\') != std::string_view::npos)
    return std::unexpected(unsafe);
  if (!text.empty() && text.front() == '/') return std::unexpected(unsafe);
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    auto slash = text.find('/', pos);
    auto part = text.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    if (part == "..") return std::unexpected(unsafe);
    // Empty and "." parts are dropped, so "a//./b/" gives a and b, and an empty text gives no
    // names, which means the root itself.
    if (!part.empty() && part != ".") {
      if (part.find(':') != std::string_view::npos) return std::unexpected(unsafe);
      names.emplace_back(part);
    }
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  return names;
}

std::expected<std::filesystem::path, std::string> fd_path(int fd) {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (ec) return std::unexpected(ec.message());
  return p;
}

namespace {
std::string open_error(int err) {
  if (err == ELOOP) return "symbolic links are not browsable";
  return std::strerror(err);
}
}  // namespace

// The names are not checked again here, and O_NOFOLLOW does not stop "..", so they must come from
// normalize_relative_path.
std::expected<OpenedShareItem, std::string> open_share_item(const std::filesystem::path& root,
                                                           const std::vector<std::string>& names) {
  // O_NONBLOCK keeps a FIFO planted under the root from hanging the open.
  constexpr int kLeaf = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  constexpr int kStep = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_DIRECTORY;
  UniqueFd fd(::open(root.c_str(), names.empty() ? kLeaf : kStep));
  if (!fd) return std::unexpected(open_error(errno));
  auto where = fd_path(fd.get());
  // O_NOFOLLOW guards only the last component of root, so a link swapped in higher up shows here
  // as a different kernel path.
  if (!where || *where != root) return std::unexpected(std::string("shared path escaped its root"));
  for (std::size_t i = 0; i < names.size(); ++i) {
    bool last = i + 1 == names.size();
    UniqueFd next(::openat(fd.get(), names[i].c_str(), last ? kLeaf : kStep));
    if (!next) return std::unexpected(open_error(errno));
    // The parent closes only now, after its child was opened relative to it.
    fd = std::move(next);
  }
  OpenedShareItem item;
  if (::fstat(fd.get(), &item.info) != 0) return std::unexpected(open_error(errno));
  if (!S_ISREG(item.info.st_mode) && !S_ISDIR(item.info.st_mode))
    return std::unexpected(std::string("only regular files and directories are shared"));
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  item.fd = std::move(fd);
  item.names = names;
  return item;
}

std::expected<OpenedShareItem, std::string> resolve_share_path(const std::filesystem::path& root,
                                                              std::string_view text) {
  auto names = normalize_relative_path(text);
  NORLET_TRY(names);
  return open_share_item(root, *names);
}

}  // namespace norlet::local_share
