#pragma once
// Reads a ZIP archive held in memory: the central directory (ZIP64 too),
// stored and Deflate entries, each checked against its CRC-32 and declared size.
// The import probe and the note import share it.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norlet::zip {

// How entry names without the language-encoding flag are read.
enum class NameDecoding {
  // As UTF-8 when they are valid UTF-8 (many writers omit the flag), else as code page 437.
  GuessUtf8,
  // As code page 437, as the application note says.
  Strict,
};

struct ZipEntry {
  std::string name;  // UTF-8
  std::uint16_t made_by = 0;  // the host system in the high byte
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;  // declared uncompressed size
  std::uint64_t local_offset = 0;
  std::uint32_t external_attributes = 0;

  bool encrypted() const { return (flags & 0x0001) != 0; }
  // A Unix symbolic link, by the mode in the external attributes.
  bool is_symlink() const;
};

enum class ZipFailure { EntryInvalid, EntryUnreadable };

class ZipArchive {
 public:
  // Nothing when there is no valid central directory (or it spans disks).
  static std::optional<ZipArchive> open(std::string_view bytes, NameDecoding names = NameDecoding::GuessUtf8);

  const std::vector<ZipEntry>& entries() const { return entries_; }

  // Checks that the entry can be read (not encrypted, a known method, a sound
  // local header) and finds its data.
  std::expected<std::string_view, ZipFailure> entry_data(const ZipEntry& entry) const;

  // Expands the entry; never holds more than its declared size.
  static std::expected<std::string, ZipFailure> extract(const ZipEntry& entry, std::string_view data);
  // A stored entry whose data are its content, whole (size and CRC-32), so a
  // caller that owns the archive's bytes may take them without a copy.
  static bool stored_intact(const ZipEntry& entry, std::string_view data);

 private:
  std::string_view bytes_;
  std::uint64_t shift_ = 0;  // bytes prepended before the archive proper
  std::vector<ZipEntry> entries_;
};

// A relative name that stays inside the folder it is extracted to.
bool is_safe_entry_name(std::string_view name);

}  // namespace norlet::zip
