// The note import's reader: any bytes give a body or one of its rejections,
// within the import's bounds, the same whether it only looks at them or may
// keep them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "notes/note_zip_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto content = norlet::notes::read_note_zip(bytes);
  if (content) (void)norlet::notes::note_zip_json(*content);
  // Handed over, as the command reads: a photo may take the buffer, and the
  // answer must be the same.
  auto owned = norlet::notes::read_note_zip(std::string(bytes));
  if (owned.has_value() != content.has_value()) __builtin_trap();
  if (content) {
    if (owned->md_content != content->md_content || owned->files.size() != content->files.size()) __builtin_trap();
    for (std::size_t i = 0; i < content->files.size(); ++i) {
      if (owned->files[i].name != content->files[i].name || owned->files[i].data != content->files[i].data) __builtin_trap();
    }
  } else if (owned.error() != content.error()) {
    __builtin_trap();
  }
  return 0;
}
