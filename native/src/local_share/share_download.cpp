/*
 * Turns one download request into a response: a single file, whole or as one byte range, or a tar
 * stream for a folder or a share of several sources. The target is resolved first, then admitted
 * under the download limit, sent, and handed back to the session's download groups, whose verdict
 * decides the phase shown to the sharer. An admitted ticket must reach that last step on every
 * path, since a download slot may be held until then. Range parsing serves both admission and
 * sending.
 */
#include "local_share/share_download.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "local_share/share_file_body.h"
#include "local_share/share_text.h"

namespace norlet::local_share {
namespace {

// Prefers the last resolved name, then, when there are no names, the source path's own last
// component, and otherwise the source's stored name. An empty name or one that is not valid UTF-8
// is passed over.
std::string download_name(const std::vector<std::string>& names, const LocalShareSource& source) {
  if (!names.empty() && !names.back().empty() && is_valid_utf8(names.back())) return names.back();
  if (names.empty()) {
    auto last = source.path.filename().string();
    if (!last.empty() && is_valid_utf8(last)) return last;
  }
  return source.name;
}

// Pads with zeros to at least three digits: 7 gives "007", while 1000 stays as it is.
std::string three_digits(std::size_t n) {
  auto text = std::to_string(n);
  return text.size() < 3 ? std::string(3 - text.size(), '0') + text : text;
}

}  // namespace

// Skips the request line, then takes the first Range header before the blank line. A range it
// cannot honour yields nothing rather than an error, so the caller sends the whole file.
std::optional<ByteRange> parse_share_range(std::string_view request_text, std::uint64_t size) {
  auto pos = request_text.find("\r\n");
  if (pos == std::string_view::npos) return std::nullopt;
  pos += 2;
  std::optional<std::string_view> value;
  while (pos < request_text.size()) {
    auto end = request_text.find("\r\n", pos);
    auto line = request_text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (line.empty()) break;
    if (line.starts_with("Range: ") || line.starts_with("range: ")) {
      value = line.substr(7);
      break;
    }
    if (end == std::string_view::npos) break;
    pos = end + 2;
  }
  // An empty file has no last byte, so ruling out size 0 here also keeps size - 1 below from
  // wrapping around.
  if (!value || !value->starts_with("bytes=") || size == 0) return std::nullopt;
  // The file answers carry no validator, so no If-Range can match: the whole file.
  if (find_request_header(request_text, "if-range")) return std::nullopt;
  auto spec = value->substr(6);
  if (spec.find(',') != std::string_view::npos) return std::nullopt;
  auto dash = spec.find('-');
  // A dash in front is a suffix range such as "bytes=-500", which is answered with the whole file.
  if (dash == std::string_view::npos || dash == 0) return std::nullopt;
  // The end defaults to the last byte and is clamped to it. With size 1000, "bytes=200-" gives 200
  // to 999 and "bytes=900-5000" gives 900 to 999.
  std::uint64_t first = 0, last = size - 1;
  if (!parse_u64(spec.substr(0, dash), first)) return std::nullopt;
  auto tail = spec.substr(dash + 1);
  if (!tail.empty()) {
    if (!parse_u64(tail, last)) return std::nullopt;
    if (last > size - 1) last = size - 1;
  }
  if (first >= size || first > last) return std::nullopt;
  return ByteRange{first, last};
}

TransferResult send_share_file(const ShareStreamContext& ctx, std::string_view request_text, int fd,
                               std::string_view name) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(TransferError{TransferError::Kind::Io, std::strerror(errno)});
  auto size = static_cast<std::uint64_t>(info.st_size);
  auto range = parse_share_range(request_text, size);
  std::uint64_t first = range ? range->first : 0;
  std::uint64_t length = range ? range->last - range->first + 1 : size;
  // sendfile is given its own offset and ignores the file position, but the read fallback in
  // send_file_body starts from that position, so it has to be set here.
  if (::lseek(fd, static_cast<off_t>(first), SEEK_SET) < 0)
    return std::unexpected(TransferError{TransferError::Kind::Io, std::strerror(errno)});
  std::string head = range ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
  head += "Content-Type: application/octet-stream\r\nContent-Disposition: " + attachment_disposition(name) +
          "\r\nAccept-Ranges: bytes\r\nContent-Length: " + std::to_string(length) + "\r\n";
  if (range) {
    head += "Content-Range: bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) + "/" +
            std::to_string(size) + "\r\n";
  }
  head += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
  if (auto sent = send_all(ctx.socket, head); !sent)
    return std::unexpected(TransferError{TransferError::Kind::Io, std::strerror(sent.error())});
  return send_file_body(ctx, fd, first, length, kFileChunkBytes);
}

void serve_share_download(const ShareStreamContext& ctx, const ShareRequest& request,
                          const LocalShareSnapshot& snapshot, const std::string& peer_ip) {
  auto& session = ctx.session;
  auto value = query_param(request.target, "path");
  enum class Target { File, Folder, AllRoots } target = Target::AllRoots;
  OpenedShareItem item;
  std::string name;
  if (session.sources.size() == 1) {
    const auto& source = session.sources.front();
    // A shared file has nothing beneath it, so a non-empty path cannot match; an empty one still
    // means the file itself.
    if (source.kind == ShareSourceKind::File && value && !value->empty()) {
      (void)write_share_response(ctx.socket, "404 Not Found", kTextPlain, "Not found.");
      return;
    }
    auto opened = resolve_share_path(source.path, source.kind == ShareSourceKind::File ? "" : value.value_or(""));
    if (!opened) {
      // A shared file whose metadata can no longer be read gets no reply at all.
      if (source.kind == ShareSourceKind::File) return;
      (void)write_share_response(ctx.socket, "404 Not Found", kTextPlain, "Not found.");
      return;
    }
    item = std::move(*opened);
    target = S_ISDIR(item.info.st_mode) ? Target::Folder : Target::File;
    name = download_name(item.names, source);
  } else if (value && !value->empty()) {
    (void)write_share_response(ctx.socket, "404 Not Found", kTextPlain, "Not found.");
    return;
  }

  // Stays empty for folders and multi-source archives, which makes each such request a download of
  // its own.
  std::optional<DownloadFileKey> file;
  bool ranged = false;
  if (target == Target::File) {
    file = DownloadFileKey{peer_ip, item.info.st_dev, item.info.st_ino};
    // Uses the same parser as the sender, so a Range header that would be answered with the whole
    // file is not taken for part of a running download.
    ranged = parse_share_range(request.text, static_cast<std::uint64_t>(item.info.st_size)).has_value();
  }
  auto ticket = session.download_groups.admit(session, file, ranged, snapshot.max_downloads);
  if (!ticket) {
    (void)write_share_response(ctx.socket, "410 Gone", kTextPlain, "Download limit reached.");
    return;
  }
  // Set only after admission, so a refused request leaves the phase alone.
  set_share_phase(session, ctx.app, "transferring", std::nullopt);

  TransferResult result;
  if (target == Target::File) {
    result = send_share_file(ctx, request.text, item.fd.get(), name);
  } else if (target == Target::Folder) {
    std::vector<ArchiveRoot> roots;
    roots.push_back(ArchiveRoot{session.sources.front().path, name, std::move(item.fd)});
    result = stream_tar_archive(ctx, std::move(roots), name);
  } else {
    std::vector<ArchiveRoot> roots;
    for (std::size_t i = 0; i < session.sources.size(); ++i) {
      const auto& s = session.sources[i];
      // The number keeps sources with equal names apart: two called "photo.jpg" become
      // "001-photo.jpg" and "002-photo.jpg".
      roots.push_back(ArchiveRoot{s.path, three_digits(i + 1) + "-" + s.name, {}});
    }
    result = stream_tar_archive(ctx, std::move(roots), snapshot.name);
  }

  // A reset drops what the kernel still holds for the peer: after a stop not
  // one more byte leaves, and a peer that stopped reading frees its buffers.
  if (!result) abort_on_close(ctx.socket);
  auto end = session.download_groups.finish(session, *ticket, result.has_value());
  // True at most once per download. If four overlapping ranges of one file run, the first three to
  // end report nothing counted, and the fourth counts one download if any of them succeeded.
  if (end.counted) {
    emit_share_progress(session, ctx.app, 0, true);
    // Reaching the limit ends the share: with a limit of 3, the download that brings the count to
    // 3 sets stopped and the phase "completed".
    if (end.completed >= snapshot.max_downloads) {
      session.stopped = true;
      set_share_phase(session, ctx.app, "completed", std::nullopt);
    } else {
      set_share_phase(session, ctx.app, "ready", std::nullopt);
    }
  } else {
    // A peer that drops one range of a download that went through is a
    // download manager at work; a file that changed under a range is a
    // fault the sharer has to know of either way.
    const bool changed = !result && result.error().kind == TransferError::Kind::SourceChanged;
    // While other requests of the same download still run, neither branch applies and the phase
    // stays. An interrupted transfer or an ended session sets no error either, so the phase set by
    // a stop is not overwritten here.
    if (end.last && end.succeeded && !changed) {
      set_share_phase(session, ctx.app, "ready", std::nullopt);
    } else if (end.last && !result && result.error().kind != TransferError::Kind::Interrupted &&
               !session_has_ended(session)) {
      set_share_phase(session, ctx.app, "ready", std::string("TRANSFER_INTERRUPTED"));
    }
  }
}

}  // namespace norlet::local_share
