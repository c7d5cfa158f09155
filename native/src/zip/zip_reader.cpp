/*
 * Parses a ZIP archive from its end: the end record is found first, its ZIP64 form replaces its
 * numbers when present, and the central directory is then read into a list of entries. Getting an
 * entry's content takes two calls, one that locates its data through the local header and one that
 * expands and verifies them. The archive holds a view of the caller's bytes, not a copy, so that
 * buffer must outlive the archive and the data views it hands out. Structural errors in the
 * directory reject the whole archive, while a bad entry fails only when it is asked for.
 */
#include "zip/zip_reader.h"

#include <zlib.h>

#include <algorithm>

#include "text/ascii_utf8.h"
#include "text/utf8.h"

namespace norlet::zip {
using text::append_utf8;
using text::is_valid_utf8;
namespace {

constexpr std::uint32_t kEocdSig = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::uint32_t kZip64EocdSig = 0x06064b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kLocalSig = 0x04034b50;
// The three header sizes cover the fixed part only; names, extra fields and comments follow it
// with lengths of their own.
constexpr std::size_t kEocdBytes = 22;
constexpr std::size_t kMaxCommentBytes = 65535;
constexpr std::size_t kCentralBytes = 46;
constexpr std::size_t kLocalBytes = 30;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::size_t kInflateChunk = 64 * 1024;

// Indexed by the byte minus 0x80; lower bytes are ASCII and need no table.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Little-endian reads that fail instead of running past the end.
class Cursor {
 public:
  Cursor(std::string_view s, std::uint64_t at) : s_(s), at_(at) {}
  // Written as a subtraction because at_ + n could wrap around for a huge n; the first test keeps
  // the subtraction from going below zero.
  bool has(std::uint64_t n) const { return at_ <= s_.size() && s_.size() - at_ >= n; }
  // Does no bounds check of its own, so the caller must first have established, by has or by a
  // known size, that the bytes are there. The bytes 34 12 read as 0x1234.
  std::uint64_t uint(int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t(static_cast<unsigned char>(s_[at_ + i])) << (8 * i);
    at_ += bytes;
    return v;
  }
  std::string_view take(std::uint64_t n) {
    // substr shortens the view when fewer than n bytes remain, while at_ still moves by n; check
    // the length beforehand.
    auto v = s_.substr(at_, n);
    at_ += n;
    return v;
  }
  void skip(std::uint64_t n) { at_ += n; }
  std::uint64_t at() const { return at_; }

 private:
  std::string_view s_;
  std::uint64_t at_;
};

std::string decode_name(std::string_view raw, bool utf8_flag, NameDecoding names) {
  std::string out;
  // Many writers store UTF-8 without setting the flag; a guessing reader
  // takes only names that are not UTF-8 as the legacy code page.
  if (utf8_flag || (names == NameDecoding::GuessUtf8 && is_valid_utf8(raw))) {
    std::size_t i = 0;
    while (i < raw.size()) {
      // Take the longest valid sequence here, or one replacement character.
      std::size_t len = 1;
      // The lead byte only proposes a length; is_valid_utf8 decides. An invalid byte costs one
      // replacement character and the scan resumes at the next byte, so 41 FF 42 becomes A,
      // U+FFFD, B.
      auto c = static_cast<unsigned char>(raw[i]);
      if (c >= 0xC2 && c <= 0xDF) len = 2;
      else if (c >= 0xE0 && c <= 0xEF) len = 3;
      else if (c >= 0xF0 && c <= 0xF4) len = 4;
      if (i + len <= raw.size() && is_valid_utf8(raw.substr(i, len))) {
        out.append(raw.substr(i, len));
        i += len;
      } else {
        out.append("\uFFFD");
        ++i;
      }
    }
    return out;
  }
  for (char ch : raw) {
    auto c = static_cast<unsigned char>(ch);
    append_utf8(out, c < 0x80 ? char32_t(c) : char32_t(kCp437High[c - 0x80]));
  }
  return out;
}

std::optional<std::uint64_t> find_eocd(std::string_view s) {
  if (s.size() < kEocdBytes) return std::nullopt;
  std::uint64_t last = s.size() - kEocdBytes;
  std::uint64_t first = last > kMaxCommentBytes ? last - kMaxCommentBytes : 0;
  // Runs backwards from the last possible position down to first inclusive, so the record nearest
  // the end wins. In a 100-byte file without a comment it is found at once, at 78.
  for (std::uint64_t pos = last + 1; pos-- > first;) {
    Cursor c(s, pos);
    if (c.uint(4) != kEocdSig) continue;
    c.skip(16);
    // The comment must fit in the buffer, which weeds out chance signatures; bytes after the
    // comment are tolerated.
    if (pos + kEocdBytes + c.uint(2) <= s.size()) return pos;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ZipArchive> ZipArchive::open(std::string_view bytes, NameDecoding names) {
  auto eocd = find_eocd(bytes);
  if (!eocd) return std::nullopt;
  Cursor e(bytes, *eocd + 4);
  // Declarators are initialised left to right, so these reads follow the order of the record's
  // fields. As arguments of one function call they would have no fixed order.
  std::uint64_t disk = e.uint(2), cd_disk = e.uint(2), on_disk = e.uint(2), count = e.uint(2);
  std::uint64_t cd_size = e.uint(4), cd_offset = e.uint(4);
  // The directory is taken to end where the end record begins; with ZIP64 that is the start of the
  // ZIP64 record instead.
  std::uint64_t cd_end_limit = *eocd;

  // The ZIP64 locator is 20 bytes long and sits directly before the end record.
  if (*eocd >= 20) {
    Cursor loc(bytes, *eocd - 20);
    if (loc.uint(4) == kZip64LocatorSig) {
      std::uint64_t z_disk = loc.uint(4), z_offset = loc.uint(8), disks = loc.uint(4);
      if (z_disk != 0 || disks > 1) return std::nullopt;
      Cursor z(bytes, z_offset);
      // 56 bytes cover every read below: 4 for the signature, 12 skipped, two fields of 4 and four
      // of 8.
      if (!z.has(56) || z.uint(4) != kZip64EocdSig) return std::nullopt;
      z.skip(8 + 2 + 2);
      disk = z.uint(4);
      cd_disk = z.uint(4);
      on_disk = z.uint(8);
      count = z.uint(8);
      cd_size = z.uint(8);
      cd_offset = z.uint(8);
      cd_end_limit = z_offset;
    }
  }
  if (disk != 0 || cd_disk != 0 || on_disk != count) return std::nullopt;
  // Each entry takes at least 46 bytes, so this caps count, and with it the reserve below, by the
  // real directory size. Dividing avoids the overflow that multiplying count could cause.
  if (cd_size > cd_end_limit || count > cd_size / kCentralBytes) return std::nullopt;

  ZipArchive archive;
  archive.bytes_ = bytes;
  // Self-extracting archives put a stub in front; offsets then point short.
  std::uint64_t expected_start = cd_end_limit - cd_size;
  if (cd_offset > expected_start) return std::nullopt;
  // If the directory ends at 1300 and is 200 long, it starts at 1100; a recorded offset of 1000
  // then gives a shift of 100, which entry_data adds to local offsets.
  archive.shift_ = expected_start - cd_offset;

  Cursor c(bytes, expected_start);
  std::uint64_t cd_end = expected_start + cd_size;
  archive.entries_.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    // The header must fit both the buffer and the directory, so an entry cannot run on into the
    // end record.
    if (!c.has(kCentralBytes) || c.at() + kCentralBytes > cd_end || c.uint(4) != kCentralSig) return std::nullopt;
    ZipEntry entry;
    entry.made_by = static_cast<std::uint16_t>(c.uint(2));
    c.skip(2);  // version needed
    entry.flags = static_cast<std::uint16_t>(c.uint(2));
    entry.method = static_cast<std::uint16_t>(c.uint(2));
    c.skip(4);  // time, date
    entry.crc = static_cast<std::uint32_t>(c.uint(4));
    entry.compressed_size = c.uint(4);
    entry.size = c.uint(4);
    std::uint64_t name_len = c.uint(2), extra_len = c.uint(2), comment_len = c.uint(2);
    std::uint64_t start_disk = c.uint(2);
    c.skip(2);  // internal attributes
    entry.external_attributes = static_cast<std::uint32_t>(c.uint(4));
    entry.local_offset = c.uint(4);
    if (c.at() + name_len + extra_len + comment_len > cd_end) return std::nullopt;
    entry.name = decode_name(c.take(name_len), (entry.flags & kFlagUtf8) != 0, names);
    // A cursor over the extra field alone, so its inner lengths cannot reach into the comment or
    // the next entry.
    Cursor extra(c.take(extra_len), 0);
    while (extra.has(4)) {
      auto id = extra.uint(2), len = extra.uint(2);
      // A field longer than what remains ends the scan without rejecting the archive.
      if (!extra.has(len)) break;
      if (id != kZip64ExtraId) {
        extra.skip(len);
        continue;
      }
      Cursor z(extra.take(len), 0);
      // ZIP64 stores a wide value only for a field whose 32-bit form is all ones. The values have
      // no tags, so the calls below must keep the order size, compressed size, local offset.
      auto wide = [&](std::uint64_t& field) {
        if (field != 0xFFFFFFFF) return true;
        if (!z.has(8)) return false;
        field = z.uint(8);
        return true;
      };
      if (!wide(entry.size) || !wide(entry.compressed_size) || !wide(entry.local_offset)) return std::nullopt;
      if (start_disk == 0xFFFF && z.has(4)) start_disk = z.uint(4);
    }
    if (start_disk != 0) return std::nullopt;
    c.skip(comment_len);
    archive.entries_.push_back(std::move(entry));
  }
  return archive;
}

std::expected<std::string_view, ZipFailure> ZipArchive::entry_data(const ZipEntry& entry) const {
  if ((entry.flags & kFlagEncrypted) != 0) return std::unexpected(ZipFailure::EntryInvalid);
  if (entry.method != kMethodStored && entry.method != kMethodDeflate) return std::unexpected(ZipFailure::EntryInvalid);
  // shift_ is at most the directory's start, so the subtraction cannot wrap, and after this test
  // neither can the addition below.
  if (entry.local_offset > bytes_.size() - shift_) return std::unexpected(ZipFailure::EntryInvalid);
  Cursor c(bytes_, entry.local_offset + shift_);
  if (!c.has(kLocalBytes) || c.uint(4) != kLocalSig) return std::unexpected(ZipFailure::EntryInvalid);
  // Moves from offset 4 to 26, where the two lengths are. They are read again because the local
  // name and extra field may differ in length from the central ones; the data size comes from the
  // central entry, since a local header may leave it zero.
  c.skip(22);
  std::uint64_t name_len = c.uint(2), extra_len = c.uint(2);
  c.skip(name_len + extra_len);
  if (!c.has(entry.compressed_size)) return std::unexpected(ZipFailure::EntryInvalid);
  return c.take(entry.compressed_size);
}

std::expected<std::string, ZipFailure> ZipArchive::extract(const ZipEntry& entry, std::string_view data) {
  std::string out;
  // Anything not stored is inflated without a look at the method, so entry_data has to have
  // accepted the entry first.
  if (entry.method == kMethodStored) {
    if (data.size() != entry.size) return std::unexpected(ZipFailure::EntryUnreadable);
    out.assign(data);
  } else {
    out.reserve(entry.size);
    z_stream z{};
    // Negative window bits select raw Deflate, as ZIP data carry no zlib header.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::unexpected(ZipFailure::EntryUnreadable);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), UINT32_MAX));
    char chunk[kInflateChunk];
    int rc = Z_OK;
    while (rc == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(chunk);
      z.avail_out = sizeof chunk;
      rc = inflate(&z, Z_NO_FLUSH);
      std::size_t produced = sizeof chunk - z.avail_out;
      // Cut the entry off as soon as it expands past what it declared.
      if (out.size() + produced > entry.size) {
        rc = Z_DATA_ERROR;
        break;
      }
      out.append(chunk, produced);
      // No output and no input left means the stream was truncated; without this the loop could
      // spin on Z_OK.
      if (rc == Z_OK && produced == 0 && z.avail_in == 0) rc = Z_BUF_ERROR;
    }
    inflateEnd(&z);
    // Reaching the end of the stream is not enough, since an entry that expands to less than it
    // declared is refused too.
    if (rc != Z_STREAM_END || out.size() != entry.size) return std::unexpected(ZipFailure::EntryUnreadable);
  }
  auto crc = crc32(0L, Z_NULL, 0);
  // crc32_z takes a size_t length, where crc32 would cut a large one to uInt.
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(out.data()), out.size());
  if (crc != entry.crc) return std::unexpected(ZipFailure::EntryUnreadable);
  return out;
}

bool ZipArchive::stored_intact(const ZipEntry& entry, std::string_view data) {
  if (entry.method != kMethodStored || data.size() != entry.size) return false;
  return crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), data.size()) == entry.crc;
}

bool ZipEntry::is_symlink() const {
  constexpr std::uint16_t kHostUnix = 3;
  constexpr std::uint32_t kTypeMask = 0170000, kTypeLink = 0120000;
  // On Unix the upper 16 bits of the external attributes hold the file mode: 0120777 masked with
  // 0170000 leaves 0120000, a link. Other hosts use these bits differently, hence the host test.
  return (made_by >> 8) == kHostUnix && ((external_attributes >> 16) & kTypeMask) == kTypeLink;
}

// Nothing in the archive class applies this test, so a caller that writes entries to disk under
// their names must do it.
bool is_safe_entry_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return false;
  if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return false;
  // Refuses drive forms such as "C:x", which Windows would resolve outside the target folder.
  if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return false;
  // Counts folders below the root: "a/../b" goes 1, 0, 1 and passes, while "a/../../b" meets the
  // second ".." at 0 and fails. Empty parts and "." leave the count alone, and an empty name
  // passes.
  long depth = 0;
  std::size_t start = 0;
  while (start <= name.size()) {
    // Both slashes separate parts, because Windows accepts either one; looking for "/" alone would
    // let "..\\x" through as a plain name.
    auto end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    auto part = name.substr(start, end - start);
    if (part == "..") {
      if (depth == 0) return false;
      --depth;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace norlet::zip
