/*
 * Writes content to files with plain POSIX calls, either at a given path or under a free name in a
 * folder. Both ways pass the open descriptor to write_all, which closes it on success and on
 * failure, so callers must not close it again.
 */
#include "shell/file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace norlet::shell {
namespace {

constexpr int kMaxNameTries = 1000;

std::string os_error(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

std::expected<void, std::string> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may change errno.
      int err = errno;
      ::close(fd);
      return std::unexpected(os_error(err));
    }
    // write may take fewer bytes than offered; the loop goes on with the rest.
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a write error only at close.
  if (::close(fd) != 0) return std::unexpected(os_error(errno));
  return {};
}

// "a.tar.gz" with 1 gives "a.tar (1).gz"; ".profile" gives ".profile (1)", as a leading dot starts
// no extension.
std::string numbered(const std::string& name, int n) {
  auto dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return name + " (" + std::to_string(n) + ")";
  return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

}  // namespace

std::expected<void, std::string> write_whole_file(const std::string& path, std::string_view content) {
  // c_str() would end at the zero byte and name another file.
  if (path.find('\0') != std::string::npos) return std::unexpected(os_error(EINVAL));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(os_error(errno));
  return write_all(fd, content);
}

std::expected<std::filesystem::path, std::string> write_new_file(const std::filesystem::path& dir,
                                                                 const std::string& name, std::string_view content) {
  if (name.find('\0') != std::string::npos) return std::unexpected(os_error(EINVAL));
  for (int n = 0; n < kMaxNameTries; ++n) {
    auto path = dir / (n == 0 ? name : numbered(name, n));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EEXIST || errno == EISDIR)) continue;
    if (fd < 0) return std::unexpected(os_error(errno));
    if (auto written = write_all(fd, content); !written) return std::unexpected(written.error());
    return path;
  }
  // The plain name and numbers 1 to 999 were all taken.
  return std::unexpected(os_error(EEXIST));
}

}  // namespace norlet::shell
