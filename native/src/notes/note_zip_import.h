#pragma once
// The note import: a zip held in memory gives the note body (the first
// usable Markdown entry) and the attachments under an "assets/" folder.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norlet::notes {

struct NoteZipFile {
  std::string name;
  std::string data;
};

struct NoteZipContent {
  std::string md_name;
  std::string md_content;
  std::vector<NoteZipFile> files;
};

// What one import may unpack; past a bound the import is refused, so a
// crafted archive cannot make it hold more than these in memory.
// The bounds hold every zip the note export writes: it puts any number of
// attachments of up to 20 MiB each into one archive.
struct NoteZipLimits {
  // The file itself: the page refuses a larger one before reading it.
  std::uint64_t archive_bytes = 256ull << 20;
  std::uint64_t entry_bytes = 256ull << 20;
  std::uint64_t total_bytes = 256ull << 20;
  std::size_t entries = 10'000;
};

std::expected<NoteZipContent, std::string> read_note_zip(std::string_view bytes, const NoteZipLimits& limits = {});
// The same from bytes it may keep: the largest stored attachment (a photo is
// seldom deflated) takes the archive's buffer instead of a copy, and every
// other byte of it is let go.
std::expected<NoteZipContent, std::string> read_note_zip(std::string&& bytes, const NoteZipLimits& limits = {});
// {"md_name", "md_content", "files": [{"name", "data": [bytes]}]}, written
// straight to text: a value per byte as JSON objects would take many times more.
std::string note_zip_json(const NoteZipContent& content);
// The same with each file's "data" null in the text and its bytes beside it,
// under the JSON pointer of that place ("/files/0/data"), moved, not copied.
struct NoteZipAnswer {
  std::string json;
  std::vector<std::pair<std::string, std::string>> bytes;
};
NoteZipAnswer note_zip_answer(NoteZipContent content);

}  // namespace norlet::notes
