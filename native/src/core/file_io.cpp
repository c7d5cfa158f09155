/*
 * Saves content in two ways and sweeps up what interrupted work leaves behind. Replacing goes
 * through a randomly named part file that is synced and then renamed over the target; creating
 * opens the final name exclusively and moves on to a numbered name when it is taken. Both hand
 * their descriptor to write_all, which closes it. The sweeps pick leftovers by name, owner, age
 * and type, so is_our_partial must stay in step with the names partial_path_beside builds.
 */
#include "core/file_io.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/try.h"
#include "core/uuid.h"

namespace norlet {
namespace fs = std::filesystem;
namespace {

constexpr int kMaxNameTries = 1000;
constexpr std::string_view kPartSuffix = ".part";
constexpr std::size_t kUuidChars = 36;

std::string os_error(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

// Closes `fd` in every case; `synced` makes the bytes reach the disk before
// the close, so a rename after it never names a file a power cut could empty.
std::expected<void, std::string> write_all(int fd, std::string_view content, bool synced = false) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    // A signal came before any byte was written, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      int err = errno;
      ::close(fd);
      return std::unexpected(os_error(err));
    }
    // A write may take only part of the content; the loop goes on with the rest.
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  if (synced && ::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return std::unexpected(os_error(err));
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0) return std::unexpected(os_error(errno));
  return {};
}

// The number goes before the last dot: "report.txt" with 2 becomes "report (2).txt". A name with
// no dot, or only a leading one, gets it at the end: ".env (2)".
std::string numbered(const std::string& name, int n) {
  auto dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return name + " (" + std::to_string(n) + ")";
  return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

bool is_uuid(std::string_view text) {
  if (text.size() != kUuidChars) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_place ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool is_our_partial(std::string_view name) {
  // The shortest match is 44 characters: dot, one name character, dot, 36 for the UUID and 5 for
  // the suffix. This check keeps the index and substr below in range.
  if (name.size() < 1 + 1 + 1 + kUuidChars + kPartSuffix.size() || name.front() != '.' || !name.ends_with(kPartSuffix))
    return false;
  auto stem = name.substr(0, name.size() - kPartSuffix.size());
  return stem[stem.size() - kUuidChars - 1] == '.' && is_uuid(stem.substr(stem.size() - kUuidChars));
}

template <typename Match, typename Remove>
std::size_t sweep(const fs::path& dir, std::chrono::seconds age, Match matches, Remove remove) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  const auto cutoff = std::time(nullptr) - age.count();
  std::size_t removed = 0;
  while (auto* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    struct stat info {};
    // A link is judged as itself, not by its target, so the callbacks' type checks turn it down.
    if (!matches(name) || ::fstatat(::dirfd(d), e->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (info.st_uid != ::getuid() || info.st_mtime >= cutoff) continue;
    if (remove(dir / name, info)) ++removed;
  }
  ::closedir(d);
  return removed;
}

}  // namespace

fs::path partial_path_beside(const fs::path& destination) {
  return destination.parent_path() / ("." + destination.filename().string() + "." + random_uuid_v4() + ".part");
}

std::expected<void, std::string> write_whole_file(const std::string& path, std::string_view content) {
  // c_str() ends at the first NUL, so a longer path would silently name a different file.
  if (path.find('\0') != std::string::npos) return std::unexpected(os_error(EINVAL));
  fs::path target = path;
  struct stat existing {};
  bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return std::unexpected(os_error(S_ISDIR(existing.st_mode) ? EISDIR : EINVAL));
  if (exists) {
    // Replace the file a link points at, not the link, as writing through it did.
    std::error_code ec;
    auto real = fs::canonical(target, ec);
    if (!ec) target = real;
  }
  auto partial = partial_path_beside(target);
  // For a new file the umask narrows 0666; a replaced file's mode is set explicitly below.
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(os_error(errno));
  auto fail = [&](int err) -> std::expected<void, std::string> {
    ::unlink(partial.c_str());
    return std::unexpected(os_error(err));
  };
  // The replaced file keeps who may read it.
  if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) {
    int err = errno;
    ::close(fd);
    return fail(err);
  }
  auto written = write_all(fd, content, true);
  // write_all has already closed fd, so only the part file is left to remove.
  if (!written) {
    ::unlink(partial.c_str());
    return written;
  }
  if (::rename(partial.c_str(), target.c_str()) != 0) return fail(errno);
  return {};
}

std::expected<fs::path, std::string> write_new_file(const fs::path& dir, const std::string& name,
                                                    std::string_view content) {
  if (name.find('\0') != std::string::npos) return std::unexpected(os_error(EINVAL));
  for (int n = 0; n < kMaxNameTries; ++n) {
    // Tries the plain name, then " (1)" up to " (999)".
    auto path = dir / (n == 0 ? name : numbered(name, n));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EEXIST || errno == EISDIR)) continue;
    if (fd < 0) return std::unexpected(os_error(errno));
    NORLET_TRY(write_all(fd, content));
    return path;
  }
  return std::unexpected(os_error(EEXIST));
}

std::size_t remove_stale_partials(const fs::path& dir, std::chrono::seconds age) {
  return sweep(dir, age, is_our_partial, [](const fs::path& p, const struct stat& info) {
    return S_ISREG(info.st_mode) && ::unlink(p.c_str()) == 0;
  });
}

std::size_t remove_stale_work_folders(const fs::path& dir, std::string_view prefix, std::chrono::seconds age) {
  auto matches = [prefix](std::string_view name) {
    return name.starts_with(prefix) && is_uuid(name.substr(prefix.size()));
  };
  return sweep(dir, age, matches, [](const fs::path& p, const struct stat& info) {
    if (!S_ISDIR(info.st_mode)) return false;
    std::error_code ec;
    fs::remove_all(p, ec);
    // A folder that could be removed only in part is not counted.
    return !ec;
  });
}

}  // namespace norlet
