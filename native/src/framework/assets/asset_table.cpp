/*
 * Finds embedded records by binary search and unpacks them on demand. Each lookup decompresses
 * afresh into a new string, so nothing is cached.
 */
#include "framework/assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace norlet::assets {

const AssetRecord* AssetTable::find(std::string_view key) const {
  const auto it = std::lower_bound(
      records_.begin(), records_.end(), key,
      [](const AssetRecord& record, std::string_view k) { return record.key < k; });
  // lower_bound gives the first key not less than the one sought, which may be a different key, so
  // equality is checked.
  if (it == records_.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::string> AssetTable::lookup(std::string_view key) const {
  const AssetRecord* record = find(key);
  if (record == nullptr) return std::nullopt;
  return decompress(*record);
}

std::string decompress(const AssetRecord& record) {
  std::string out(record.size, '\0');
  size_t decoded = out.size();
  const auto result = BrotliDecoderDecompress(record.stored_size, record.stored, &decoded,
                                              reinterpret_cast<uint8_t*>(out.data()));
  // The size check is needed too: a shorter stream decodes successfully but leaves the buffer's
  // tail as zeros.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != record.size) {
    std::fprintf(stderr, "[assets] record %.*s does not decode to %zu bytes\n",
                 static_cast<int>(record.key.size()), record.key.data(), record.size);
    std::abort();
  }
  return out;
}

}  // namespace norlet::assets
