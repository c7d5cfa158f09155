// The note import's reader: any bytes give a body or one of its rejections,
// within the import's bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "notes/note_zip_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto content = norlet::notes::read_note_zip(bytes);
  if (content) (void)norlet::notes::note_zip_json(*content);
  return 0;
}
