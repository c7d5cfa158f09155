/*
 * Checks the files and folders chosen for a share and turns each into a LocalShareSource with a
 * random handle, a display name, a canonical path and a size. scan_share_sources runs
 * scan_share_source on the items in order and gives up at the first failure. An item must be a
 * readable regular file or folder and not itself a symbolic link. Nothing is kept open afterwards,
 * so the result describes the item only as it was at the scan.
 */
#include "local_share/share_sources.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/try.h"
#include "local_share/share_text.h"

namespace norlet::local_share {
namespace {
constexpr const char* kGenericMessage = "The local sharing operation could not be completed.";

void random_bytes(std::uint8_t* out, std::size_t size) {
  // A generator that cannot be seeded is a broken system; nothing safe can go on.
  if (::RAND_bytes(out, static_cast<int>(size)) != 1) std::abort();
}
}  // namespace

CommandError source_not_readable() { return {"SOURCE_NOT_READABLE", kGenericMessage}; }
CommandError symlink_source_rejected() {
  return {"SYMLINK_SOURCE_REJECTED", "Symbolic links and reparse-point roots cannot be shared."};
}

std::string random_hex_token() {
  std::uint8_t b[24];
  random_bytes(b, sizeof b);
  return hex_lower(b, sizeof b);
}

std::expected<std::filesystem::path, std::string> canonical_share_path(const std::filesystem::path& path) {
  std::error_code ec;
  auto out = std::filesystem::canonical(path, ec);
  if (ec) return std::unexpected(ec.message());
  return out;
}

// The limit counts code points, not bytes, and skipped characters do not use it up. A name such as
// "a\tb" becomes "ab"; the root folder, whose file name is empty, becomes "shared-item".
std::string share_display_name(const std::filesystem::path& canonical) {
  std::string last = canonical.filename().string();
  if (last.empty() || !is_valid_utf8(last) || trim_unicode(last).empty()) last = "shared-item";
  std::vector<char32_t> kept;
  for (char32_t c : utf8_scalars(last)) {
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == '/' || c == '\\') continue;
    kept.push_back(c);
    if (kept.size() == kShareNameChars) break;
  }
  return utf8_from_scalars(kept);
}

std::expected<LocalShareSource, CommandError> scan_share_source(const std::filesystem::path& chosen) {
  struct stat own {};
  // lstat must come before canonicalising, which would resolve the link and hide that the chosen
  // item was one.
  if (::lstat(chosen.c_str(), &own) != 0) return std::unexpected(source_not_readable());
  if (S_ISLNK(own.st_mode)) return std::unexpected(symlink_source_rejected());
  auto canonical = canonical_share_path(chosen);
  if (!canonical) return std::unexpected(source_not_readable());
  struct stat info {};
  if (::stat(canonical->c_str(), &info) != 0) return std::unexpected(source_not_readable());
  LocalShareSource source;
  if (S_ISDIR(info.st_mode)) {
    DIR* dir = ::opendir(canonical->c_str());
    if (!dir) return std::unexpected(source_not_readable());
    // readdir returns null both at the end and on an error, so errno is cleared first and read
    // before closedir can change it.
    errno = 0;
    ::readdir(dir);
    bool failed = errno != 0;
    ::closedir(dir);
    if (failed) return std::unexpected(source_not_readable());
    source.kind = ShareSourceKind::Directory;
    source.size = 0;
  } else if (S_ISREG(info.st_mode)) {
    // Opened only to prove it can be read; O_NONBLOCK keeps the open from hanging if a FIFO has
    // taken the file's place since stat.
    int fd = ::open(canonical->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::unexpected(source_not_readable());
    ::close(fd);
    source.kind = ShareSourceKind::File;
    source.size = static_cast<std::uint64_t>(info.st_size);
  } else {
    return std::unexpected(CommandError{"UNSUPPORTED_SOURCE_TYPE", "Only regular files and directories can be shared."});
  }
  source.handle = random_uuid_v4();
  source.name = share_display_name(*canonical);
  source.path = std::move(*canonical);
  return source;
}

std::expected<std::vector<LocalShareSource>, CommandError> scan_share_sources(
    const std::vector<std::filesystem::path>& chosen) {
  std::vector<LocalShareSource> out;
  for (const auto& path : chosen) {
    auto one = scan_share_source(path);
    NORLET_TRY(one);
    out.push_back(std::move(*one));
  }
  return out;
}

}  // namespace norlet::local_share
