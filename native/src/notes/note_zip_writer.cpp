// Deflate at level 1 for speed, names in UTF-8 (flagged when not ASCII), the
// fixed time 1980-01-01 00:00 and a plain 0644 file on every entry, so two
// exports of the same note give the same archive. Zip64 comes in by itself
// for entries past 4 GiB.
#include "notes/note_zip_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>

#include "notes/note_zip_names.h"

namespace norlet::notes {
namespace {

// Attachments pass through a stack buffer of this size, so none is held whole in memory.
inline constexpr std::size_t kCopyBuffer = 8 * 1024;
inline constexpr const char* kPackFailed = "打包失败: ";

struct ArchiveFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Local time, as the DOS fields hold it.
std::time_t dos_epoch() {
  // Year 80 counts from 1900, which gives 1980; a tm_isdst of -1 lets mktime work out daylight
  // saving for that date by itself.
  std::tm t{};
  t.tm_year = 80;
  t.tm_mon = 0;
  t.tm_mday = 1;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// libarchive may have no text for an error, and building a std::string from null is undefined.
std::string reason(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown archive error";
}

// One archive being written. The order is open, then for each entry start followed by its writes,
// then finish. Every early return leaves the cleanup to the destructor, so callers need no close
// of their own on failure.
class ZipOut {
 public:
  std::expected<void, std::string> open(const std::filesystem::path& destination) {
    a_.reset(archive_write_new());
    if (!a_) return std::unexpected(std::string(kPackFailed) + "out of memory");
    if (archive_write_set_format_zip(a_.get()) != ARCHIVE_OK ||
        archive_write_set_options(a_.get(), "zip:compression=deflate,zip:compression-level=1,zip:hdrcharset=UTF-8") !=
            ARCHIVE_OK) {
      return std::unexpected(kPackFailed + reason(a_.get()));
    }
    // Exclusive and never through a link: the caller chose a fresh name.
    fd_ = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) return std::unexpected(std::string("创建文件失败: ") + std::strerror(errno));
    // libarchive writes to this descriptor but does not close it; finish or the destructor does.
    if (archive_write_open_fd(a_.get(), fd_) != ARCHIVE_OK) return std::unexpected(kPackFailed + reason(a_.get()));
    return {};
  }

  // Begins an entry, and so ends the one before it. The size is declared ahead of the data, which
  // the caller must then supply through write.
  std::expected<void, std::string> start(const std::string& name, std::uint64_t size) {
    // Distinct attachments can meet in one name after cleaning: "a\b" and "a_b" both become
    // "assets/a_b". The second one fails the export instead of giving two entries with the same
    // name.
    if (!names_.insert(name).second) return std::unexpected(std::string(kPackFailed) + "duplicate entry name " + name);
    std::unique_ptr<archive_entry, EntryFree> e(archive_entry_new());
    archive_entry_set_pathname_utf8(e.get(), name.c_str());
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0644);
    archive_entry_set_size(e.get(), static_cast<la_int64_t>(size));
    archive_entry_set_mtime(e.get(), epoch_, 0);
    if (archive_write_header(a_.get(), e.get()) != ARCHIVE_OK) return std::unexpected(kPackFailed + reason(a_.get()));
    return {};
  }

  // A short count is a failure too, since the rest of the block would be missing from the entry.
  // Zero bytes succeed without a library call, which covers an empty note.
  bool write(const char* data, std::size_t n) {
    return n == 0 || archive_write_data(a_.get(), data, n) == static_cast<la_ssize_t>(n);
  }
  std::string error() { return reason(a_.get()); }

  // Closing the archive writes the zip's central directory, so an export has succeeded only once
  // this returns without an error.
  std::expected<void, std::string> finish() {
    bool done = archive_write_close(a_.get()) == ARCHIVE_OK;
    // The error text belongs to the archive, so it is copied before the reset frees it.
    std::string why = done ? "" : reason(a_.get());
    a_.reset();
    int closed = fd_ >= 0 ? ::close(fd_) : 0;
    // Marks the descriptor as gone, so that the destructor does not close the same number twice.
    fd_ = -1;
    if (!done) return std::unexpected(kPackFailed + why);
    if (closed != 0) return std::unexpected(std::string(kPackFailed) + std::strerror(errno));
    return {};
  }

  ~ZipOut() {
    // Freeing an archive that is still open may write its remaining bytes, so it has to come
    // before the descriptor is closed.
    a_.reset();
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  std::unique_ptr<archive, ArchiveFree> a_;
  int fd_ = -1;
  std::set<std::string> names_;
  std::time_t epoch_ = dos_epoch();
};

std::expected<void, std::string> copy_attachment(ZipOut& zip, const DownloadedAttachment& item) {
  int fd = ::open(item.file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string("读取附件临时文件失败: ") + std::strerror(errno));
  std::uint64_t size = 0;
  // Measures by seeking to the end, then goes back so that reading starts at the first byte. The
  // size stays 0 when either seek fails.
  if (auto end = ::lseek(fd, 0, SEEK_END); end >= 0 && ::lseek(fd, 0, SEEK_SET) == 0) size = end;
  auto started = zip.start("assets/" + clean_asset_name(item.name), size);
  if (!started) {
    ::close(fd);
    return started;
  }
  char buffer[kCopyBuffer];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before any data came; nothing is lost by trying again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string why = std::strerror(errno);
      ::close(fd);
      return std::unexpected("写入附件失败: " + why);
    }
    if (n == 0) break;
    if (!zip.write(buffer, static_cast<std::size_t>(n))) {
      ::close(fd);
      return std::unexpected("写入附件失败: " + zip.error());
    }
  }
  ::close(fd);
  return {};
}

}  // namespace

// Writes the body first and then the attachments in the given order, stopping at the first
// failure.
std::expected<void, std::string> note_zip_write_task(const std::filesystem::path& destination,
                                                     const std::string& md_name, const std::string& md_content,
                                                     const std::vector<DownloadedAttachment>& attachments) {
  ZipOut zip;
  if (auto opened = zip.open(destination); !opened) return opened;
  if (auto started = zip.start(md_name, md_content.size()); !started) return started;
  if (!zip.write(md_content.data(), md_content.size())) return std::unexpected(kPackFailed + zip.error());
  for (const auto& item : attachments) {
    if (auto copied = copy_attachment(zip, item); !copied) return copied;
  }
  return zip.finish();
}

}  // namespace norlet::notes
