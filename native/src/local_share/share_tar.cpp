/*
 * Streams the chosen roots as one GNU tar archive straight to the socket, so nothing is staged on
 * disk and the size is not known in advance. stream_tar_archive claims the single archive slot,
 * sends the HTTP head and passes the roots to stream_roots, which sends files through append_file
 * and folders through walk_folder. Both build headers with tar_entry_header and send through
 * send_gated, so a pause or the end of the share takes effect between pieces. Folders are walked
 * depth first on an explicit stack, relative to open descriptors.
 */
#include "local_share/share_tar.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "core/try.h"
#include "local_share/share_http.h"

namespace norlet::local_share {
namespace {

constexpr std::uint64_t kMaxOctal11 = 8589934591ULL;  // 0o77777777777
constexpr std::string_view kBusyBody = "Another directory archive is currently streaming. Retry shortly.";
constexpr std::size_t kNameField = 100;

// Fills from the right, so mode 0644 in a field of 8 becomes "0000644" and a NUL. Digits that do
// not fit are dropped silently, hence the range check in put_number.
void put_octal(char* field, std::size_t width, std::uint64_t value) {
  // width - 1 zero-padded digits and a NUL
  for (std::size_t i = width - 1; i-- > 0;) {
    field[i] = static_cast<char>('0' + (value & 7));
    value >>= 3;
  }
  field[width - 1] = '\0';
}

// Values past eleven octal digits use the GNU base-256 form: a first byte of 0x80, then the value
// big-endian in the last eight bytes. 8589934592 (2^33) therefore puts 2 in byte 7 and leaves
// bytes 8 to 11 zero.
void put_number(char* field, std::size_t width, std::uint64_t value) {
  if (value <= kMaxOctal11 || width != 12) {
    put_octal(field, width, value);
    return;
  }
  std::memset(field, 0, width);
  field[0] = static_cast<char>(0x80);
  for (int i = 0; i < 8; ++i) field[width - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Fields not written here, such as the owner ids, stay NUL. A longer name is cut to 100 bytes, so
// tar_entry_header must have sent the full one before.
std::string header_block(std::string_view name, char type, std::uint32_t mode, std::uint64_t size,
                         std::uint64_t mtime) {
  std::string block(kTarBlock, '\0');
  char* h = block.data();
  std::memcpy(h, name.data(), std::min(name.size(), kNameField));
  put_octal(h + 100, 8, mode);
  put_number(h + 124, 12, size);
  put_number(h + 136, 12, mtime);
  h[156] = type;
  std::memcpy(h + 257, "ustar ", 6);
  std::memcpy(h + 263, " \0", 2);
  // The checksum counts its own eight bytes as spaces and covers the whole block, so the other
  // fields must be set by now.
  std::memset(h + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : block) sum += c;
  put_octal(h + 148, 7, sum);  // six digits and a NUL, then the space already there
  h[155] = ' ';
  return block;
}

// Fills up to the next 512-byte block: 1000 bytes need 24 more, 1024 need none.
std::string padding_for(std::uint64_t size) {
  auto rest = size % kTarBlock;
  return std::string(rest ? kTarBlock - rest : 0, '\0');
}

TransferError io_error(int err) { return {TransferError::Kind::Io, std::strerror(err)}; }

TransferError changed_error() { return {TransferError::Kind::SourceChanged, "source file changed during transfer"}; }

// Header, exactly the announced bytes, padding. A file that shrinks or grows
// meanwhile ends the stream: its entry could no longer match its header.
TransferResult append_file(const ShareStreamContext& ctx, std::string_view name, int fd, const struct stat& info) {
  std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  auto mtime = info.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(info.st_mtim.tv_sec);
  auto header = tar_entry_header(name, '0', 0644, size, static_cast<std::int64_t>(mtime));
  if (auto r = send_gated(ctx, header); !r)
    return r;
  char buffer[kArchiveReadBytes];
  // Reads are capped at what is left of the announced size, so a growing file cannot push extra
  // bytes into the entry; the growth is caught after the loop.
  std::uint64_t left = size;
  while (left > 0) {
    auto n = read_file_gated(fd, buffer, std::min<std::uint64_t>(left, sizeof buffer), ctx.session, ctx.app);
    NORLET_TRY(n);
    if (*n == 0) return std::unexpected(changed_error());
    std::string_view chunk(buffer, *n);
    if (auto r = send_gated(ctx, chunk); !r) return r;
    left -= *n;
  }
  struct stat after {};
  char probe;
  if (::fstat(fd, &after) != 0 || after.st_size != info.st_size || ::read(fd, &probe, 1) > 0)
    return std::unexpected(changed_error());
  return send_gated(ctx, padding_for(size));
}

struct DirCloser {
  void operator()(DIR* d) const {
    if (d) ::closedir(d);
  }
};

// One folder on the walk's stack: an open listing, or (once too many folders
// are open) the rest of its names read into memory.
struct Frame {
  std::vector<std::string> rel;
  std::unique_ptr<DIR, DirCloser> dir;
  std::deque<std::string> pending;
};

std::string join_entry(std::string_view base, const std::vector<std::string>& rel, std::string_view name) {
  std::string out(base);
  for (const auto& r : rel) out += "/" + r;
  out += "/";
  out += name;
  return out;
}

// Skipping "." and ".." keeps the walk from descending into itself or climbing out of the share.
bool next_name(Frame& f, std::string& name) {
  if (f.dir) {
    while (auto* e = ::readdir(f.dir.get())) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      name = e->d_name;
      return true;
    }
    return false;
  }
  if (f.pending.empty()) return false;
  name = std::move(f.pending.front());
  f.pending.pop_front();
  return true;
}

// next_name reads the listing as long as dir is set, so pending fills with the names not yet
// visited. Closing dir afterwards is what switches next_name over to pending.
void buffer_frame(Frame& f) {
  std::string name;
  while (next_name(f, name)) f.pending.push_back(name);
  f.dir.reset();
}

TransferResult walk_folder(const ShareStreamContext& ctx, int root_fd, const struct stat& root_info,
                           const std::string& base) {
  auto root_mtime = root_info.st_mtim.tv_sec < 0 ? 0 : root_info.st_mtim.tv_sec;
  if (auto r = send_gated(ctx, tar_entry_header(base, '5', 0755, 0, root_mtime)); !r) return r;
  std::vector<Frame> stack;
  {
    // The listing owns and closes its descriptor, so it gets a duplicate and root_fd stays usable
    // for reopening buffered folders. Duplicates share one read position, hence the rewind.
    int dup = ::fcntl(root_fd, F_DUPFD_CLOEXEC, 0);
    DIR* d = dup >= 0 ? ::fdopendir(dup) : nullptr;
    if (!d) {
      if (dup >= 0) ::close(dup);
      return {};  // the root cannot be listed: it stays an empty folder
    }
    ::rewinddir(d);
    stack.push_back(Frame{{}, std::unique_ptr<DIR, DirCloser>(d), {}});
  }
  std::size_t open_count = 1;
  std::string name;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (!next_name(top, name)) {
      if (top.dir) --open_count;
      stack.pop_back();
      continue;
    }
    if (auto gate = wait_share_gate(ctx.session); !gate) return gate;
    // The parent's descriptor: its open listing, or a fresh walk from the root.
    UniqueFd reopened;
    int parent = -1;
    if (top.dir) {
      parent = ::dirfd(top.dir.get());
    } else {
      // Going down one step at a time with O_NOFOLLOW refuses a folder swapped for a link at any
      // level, which a single path lookup would not.
      reopened = UniqueFd(::fcntl(root_fd, F_DUPFD_CLOEXEC, 0));
      for (const auto& step : top.rel) {
        if (!reopened) break;
        reopened = UniqueFd(::openat(reopened.get(), step.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
      }
      if (!reopened) continue;
      parent = reopened.get();
    }
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(info.st_mode)) continue;
    std::string entry = join_entry(base, top.rel, name);
    if (S_ISDIR(info.st_mode)) {
      auto mtime = info.st_mtim.tv_sec < 0 ? 0 : info.st_mtim.tv_sec;
      // Sent before the folder is opened, so one that cannot be opened still shows up as an empty
      // entry.
      if (auto r = send_gated(ctx, tar_entry_header(entry, '5', 0755, 0, mtime)); !r) return r;
      int child = ::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
      if (child < 0) continue;
      DIR* d = ::fdopendir(child);
      if (!d) {
        ::close(child);
        continue;
      }
      auto rel = top.rel;  // `top` may move when the stack grows
      rel.push_back(name);
      // Bounds the descriptors held by deep trees. Entering an eleventh nested folder buffers the
      // outermost open listing: the count drops from 10 to 9, and the new folder brings it back to
      // 10.
      if (open_count == kMaxOpenFolders) {
        for (auto& f : stack) {
          if (f.dir) {
            buffer_frame(f);
            --open_count;
            break;
          }
        }
      }
      stack.push_back(Frame{std::move(rel), std::unique_ptr<DIR, DirCloser>(d), {}});
      ++open_count;
    } else if (S_ISREG(info.st_mode)) {
      UniqueFd file(::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
      if (!file) {
        // A file that has vanished, may not be read or has become a link (ELOOP) is left out; no
        // header has been sent for it yet. Other errors end the stream.
        if (errno == ENOENT || errno == EACCES || errno == EPERM || errno == ELOOP) continue;
        return std::unexpected(io_error(errno));
      }
      // The name may point to something else since fstatat, so type, size and time are taken from
      // the descriptor that will be read.
      struct stat opened {};
      if (::fstat(file.get(), &opened) != 0) return std::unexpected(io_error(errno));
      if (!S_ISREG(opened.st_mode)) continue;
      if (auto r = append_file(ctx, entry, file.get(), opened); !r) return r;
    }
  }
  return {};
}

TransferResult stream_roots(const ShareStreamContext& ctx, std::vector<ArchiveRoot>& roots) {
  for (auto& root : roots) {
    if (auto gate = wait_share_gate(ctx.session); !gate) return gate;
    UniqueFd fd = std::move(root.fd);
    if (!fd) {
      auto opened = open_share_item(root.path, {});
      if (!opened) {
        // The error kind hangs on this exact text from open_share_item; if the wording changes
        // there, links are reported as Io.
        if (opened.error() == "symbolic links are not browsable")
          return std::unexpected(TransferError{TransferError::Kind::PermissionDenied, "symbolic-link roots are not shareable"});
        return std::unexpected(TransferError{TransferError::Kind::Io, opened.error()});
      }
      fd = std::move(opened->fd);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(io_error(errno));
    auto base = safe_archive_path(root.name);
    NORLET_TRY(base);
    if (S_ISDIR(info.st_mode)) {
      if (auto r = walk_folder(ctx, fd.get(), info, *base); !r) return r;
    } else {
      if (auto r = append_file(ctx, *base, fd.get(), info); !r) return r;
    }
  }
  return {};
}

}  // namespace

// A name of 150 bytes gives a 512-byte 'L' header, 151 bytes of name and NUL, 361 of padding and
// then the real header, 1536 in all. The real header must follow directly, because the long name
// applies to the next entry.
std::string tar_entry_header(std::string_view name, char type, std::uint32_t mode, std::uint64_t size,
                             std::int64_t mtime_secs) {
  auto mtime = mtime_secs < 0 ? 0 : static_cast<std::uint64_t>(mtime_secs);
  std::string out;
  if (name.size() > kNameField) {
    std::string data(name);
    data += '\0';
    out += header_block("././@LongLink", 'L', 0644, data.size(), 0);
    out += data;
    out += padding_for(data.size());
  }
  out += header_block(name, type, mode, size, mtime);
  return out;
}

std::expected<std::string, TransferError> safe_archive_path(std::string_view path) {
  auto names = normalize_relative_path(path);
  // Archive names are joined with '/', so a leading '/', "..", a drive prefix and
  // a backslash are refused alike.
  if (!names) return std::unexpected(TransferError{TransferError::Kind::InvalidInput, "unsafe archive path"});
  if (names->empty()) return std::unexpected(TransferError{TransferError::Kind::InvalidInput, "empty archive path"});
  std::string out;
  for (const auto& n : *names) {
    if (!out.empty()) out += '/';
    out += n;
  }
  return out;
}

TransferResult stream_tar_archive(const ShareStreamContext& ctx, std::vector<ArchiveRoot> roots,
                                  std::string_view archive_name) {
  // The exchange tests and claims the slot in one step, so two requests cannot both get it. Once
  // claimed, each return has to clear archive_busy, or later folder downloads would keep getting
  // 429.
  bool expected = false;
  if (!ctx.state.archive_busy.compare_exchange_strong(expected, true)) {
    (void)write_share_response(ctx.socket, "429 Too Many Requests", kTextPlain, kBusyBody);
    return std::unexpected(TransferError{TransferError::Kind::WouldBlock, "directory transfer slot busy"});
  }
  // No Content-Length is sent, since the total is unknown; the closing connection ends the body.
  std::string head =
      "HTTP/1.1 200 OK\r\n"
      "Content-Type: application/x-tar\r\n"
      "Content-Disposition: " +
      attachment_disposition(std::string(archive_name) + ".tar") +
      "\r\n"
      "Cache-Control: no-store\r\n"
      "X-Content-Type-Options: nosniff\r\n"
      "Connection: close\r\n\r\n";
  if (auto sent = send_all(ctx.socket, head); !sent) {
    ctx.state.archive_busy = false;
    return std::unexpected(io_error(sent.error()));
  }
  const std::string end_blocks(2 * kTarBlock, '\0');
  auto result = stream_roots(ctx, roots);
  if (result) {
    result = send_gated(ctx, end_blocks);
  } else if (result.error().kind == TransferError::Kind::SourceChanged) {
    // No end blocks after a broken entry: the peer gets a reset, not an archive
    // that looks whole.
    abort_on_close(ctx.socket);
  } else {
    (void)send_gated(ctx, end_blocks);
  }
  ctx.state.archive_busy = false;
  return result;
}

}  // namespace norlet::local_share
