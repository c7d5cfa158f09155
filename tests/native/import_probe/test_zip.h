/*
 * Turns a list of entry descriptions into the bytes of a ZIP archive. make_zip writes each local
 * header with its data and builds the central directory alongside, then appends that directory and
 * the end records. Offsets are taken from the length of the output so far, so the order of writes
 * decides them. Overrides in an entry change what the headers claim, not the data stored.
 */
#pragma once
// Builds small ZIP archives in memory, sound or broken on purpose.
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norlet::import_probe::test {

struct ZipSpec {
  std::string name;
  std::string content;
  bool deflate = true;
  std::uint16_t flags = 0;
  // 0xFFFF means no override; the data is still stored as deflate says.
  std::uint16_t method_override = 0xFFFF;        // write this method id instead
  std::optional<std::uint64_t> declared_size = std::nullopt;  // claim this uncompressed size
  std::optional<std::uint32_t> crc = std::nullopt;            // claim this CRC
};

// Writes the lowest byte first, as ZIP requires: put(out, 0x04034b50, 4) gives 50 4B 03 04, which
// starts with "PK".
inline void put(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline std::string raw_deflate(const std::string& in) {
  z_stream z{};
  // Negative window bits leave out the zlib header and checksum, which ZIP entries do not carry.
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // Sized from deflateBound so that a single deflate call with Z_FINISH can complete.
  std::string out(deflateBound(&z, in.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// zip64 writes every size and offset through the ZIP64 records.
inline std::string make_zip(const std::vector<ZipSpec>& entries, bool zip64 = false) {
  std::string out, central;
  for (const auto& e : entries) {
    std::string data = e.deflate ? raw_deflate(e.content) : e.content;
    std::uint16_t method = e.method_override != 0xFFFF ? e.method_override : (e.deflate ? 8 : 0);
    // The CRC covers the uncompressed content, whichever method is used.
    std::uint32_t crc = e.crc.value_or(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.content.data()), static_cast<uInt>(e.content.size()))));
    std::uint64_t size = e.declared_size.value_or(e.content.size());
    std::uint64_t offset = out.size();
    put(out, 0x04034b50, 4);
    put(out, 20, 2);
    put(out, e.flags, 2);
    put(out, method, 2);
    put(out, 0, 4);
    put(out, crc, 4);
    // 0xFFFFFFFF marks a value held in ZIP64 data; the real numbers go into the central entry's
    // extra field below.
    put(out, zip64 ? 0xFFFFFFFF : data.size(), 4);
    put(out, zip64 ? 0xFFFFFFFF : size, 4);
    put(out, e.name.size(), 2);
    put(out, 0, 2);
    out += e.name;
    out += data;

    std::string extra;
    if (zip64) {
      put(extra, 0x0001, 2);
      // 24 is the length of the three 8-byte values that follow, whose order is fixed:
      // uncompressed size, compressed size, offset.
      put(extra, 24, 2);
      put(extra, size, 8);
      put(extra, data.size(), 8);
      put(extra, offset, 8);
    }
    put(central, 0x02014b50, 4);
    put(central, 45, 2);
    put(central, 45, 2);
    put(central, e.flags, 2);
    put(central, method, 2);
    put(central, 0, 4);
    put(central, crc, 4);
    put(central, zip64 ? 0xFFFFFFFF : data.size(), 4);
    put(central, zip64 ? 0xFFFFFFFF : size, 4);
    put(central, e.name.size(), 2);
    put(central, extra.size(), 2);
    put(central, 0, 2);
    put(central, 0, 2);
    put(central, 0, 2);
    put(central, 0, 4);
    put(central, zip64 ? 0xFFFFFFFF : offset, 4);
    central += e.name;
    central += extra;
  }
  // Must be read before the directory is appended, as it is the directory's start.
  std::uint64_t cd_offset = out.size();
  out += central;
  if (zip64) {
    std::uint64_t z_offset = out.size();
    put(out, 0x06064b50, 4);
    // Counts the bytes after this field: 2+2+4+4 and four times 8 make 44.
    put(out, 44, 8);
    put(out, 45, 2);
    put(out, 45, 2);
    put(out, 0, 4);
    put(out, 0, 4);
    put(out, entries.size(), 8);
    put(out, entries.size(), 8);
    put(out, central.size(), 8);
    put(out, cd_offset, 8);
    // The locator leads a reader from the end of the archive back to the ZIP64 record at z_offset.
    put(out, 0x07064b50, 4);
    put(out, 0, 4);
    put(out, z_offset, 8);
    put(out, 1, 4);
  }
  put(out, 0x06054b50, 4);
  put(out, 0, 2);
  put(out, 0, 2);
  put(out, zip64 ? 0xFFFF : entries.size(), 2);
  put(out, zip64 ? 0xFFFF : entries.size(), 2);
  put(out, zip64 ? 0xFFFFFFFF : central.size(), 4);
  put(out, zip64 ? 0xFFFFFFFF : cd_offset, 4);
  put(out, 0, 2);
  return out;
}

}  // namespace norlet::import_probe::test
