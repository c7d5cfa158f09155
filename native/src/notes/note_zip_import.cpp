/*
 * Turns the bytes of a zip into one markdown body with its attachments, and that result into JSON.
 * Both read_note_zip overloads lead to read_entries, which walks the entries in archive order. A
 * broken limit ends the import, while an entry that cannot be used is skipped. The overload that
 * owns its bytes may hand its buffer to one large attachment instead of copying it. For the
 * answer, note_zip_json writes the attachment bytes into the text, and note_zip_answer moves them
 * out beside it.
 */
#include "notes/note_zip_import.h"

#include <cstring>

#include "core/try.h"
#include "framework/json.h"
#include "text/ascii_utf8.h"
#include "text/utf8.h"
#include "zip/zip_reader.h"

namespace norlet::notes {
namespace {
using zip::ZipArchive;
using zip::ZipEntry;

inline constexpr const char* kUnpackFailed = "解压失败: ";
inline constexpr const char* kNoBody = "zip 里没有找到 .md 笔记正文";

std::string_view base_name(std::string_view name) {
  auto slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Read as unsigned, since on platforms with signed char the bytes of non-ASCII UTF-8 letters would
// be negative and count as below 0x20.
bool has_control_character(std::string_view name) {
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

bool is_markdown(std::string_view base) {
  auto lower = text::ascii_lower(base);
  return lower.ends_with(".md") || lower.ends_with(".markdown");
}

// Whole mebibytes are shortened, other sizes stay exact: 67108864 gives 64 MiB, 1500000 gives
// 1500000 bytes.
std::string describe_size(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1ull << 20;
  return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB" : std::to_string(bytes) + " bytes";
}

// Taken as neither body nor attachment: what cannot be a plain file of this
// archive's own, and names that would mean something else once saved.
bool passed_over(const ZipEntry& entry) {
  const std::string& name = entry.name;
  if (entry.is_symlink() || entry.encrypted()) return true;
  // A trailing slash of either kind marks a folder.
  if (name.ends_with('/') || name.ends_with('\\')) return true;
  if (name.starts_with("__MACOSX")) return true;
  auto base = base_name(name);
  // The control character test covers the whole path, not just the last part.
  return base.empty() || base == "." || base == ".." || has_control_character(name);
}

// `owner`, when given, holds `bytes` and may be taken by one attachment.
std::expected<NoteZipContent, std::string> read_entries(std::string_view bytes, const NoteZipLimits& limits,
                                                        std::string* owner) {
  // Tested before the archive is parsed, so an oversized file costs no further work.
  if (bytes.size() > limits.archive_bytes) {
    return std::unexpected(kUnpackFailed + ("the file is larger than " + describe_size(limits.archive_bytes)));
  }
  auto archive = ZipArchive::open(bytes, zip::NameDecoding::Strict);
  if (!archive) return std::unexpected(std::string(kUnpackFailed) + "not a readable zip archive");
  if (archive->entries().size() > limits.entries) {
    return std::unexpected(kUnpackFailed + std::string("more than ") + std::to_string(limits.entries) + " entries");
  }
  NoteZipContent out;
  std::uint64_t total = 0;
  // Checks the declared size before anything is unpacked. Only entries about to be read are
  // counted: with a total limit of 100, entries of 60 and 50 reach 110 and the second one ends the
  // import.
  auto count = [&](const ZipEntry& entry) -> std::expected<void, std::string> {
    if (entry.size > limits.entry_bytes) {
      return std::unexpected(kUnpackFailed + ("entry " + entry.name + " is larger than " + describe_size(limits.entry_bytes)));
    }
    total += entry.size;
    if (total > limits.total_bytes) {
      return std::unexpected(kUnpackFailed + ("the entries add up to more than " + describe_size(limits.total_bytes)));
    }
    return {};
  };
  // Two levels of result: the outer error is a broken limit and ends the import, while an empty
  // inner value is an entry that did not unpack and is skipped by the caller. Its size has been
  // counted by then.
  auto read = [&](const ZipEntry& entry, std::string_view data) -> std::expected<std::optional<std::string>, std::string> {
    NORLET_TRY(count(entry));
    auto content = ZipArchive::extract(entry, data);
    if (!content) return std::optional<std::string>();
    return std::optional<std::string>(std::move(*content));
  };
  // The stored attachment that takes the owner's buffer at the end: its place
  // in `files` and its data in `bytes`. One at most (two entries of a crafted
  // archive may share their data).
  struct Deferred {
    // An index and not a pointer, because files keeps growing after this is noted.
    std::size_t file;
    std::string_view data;
  };
  std::optional<Deferred> deferred;

  for (const auto& entry : archive->entries()) {
    auto data = archive->entry_data(entry);
    if (!data || passed_over(entry)) continue;
    const std::string base(base_name(entry.name));
    // The folder may sit anywhere in the path and is tested before the extension, so
    // notes/assets/a.md is an attachment and not the body.
    if (entry.name.find("assets/") != std::string::npos) {
      // Only an entry that is most of the archive: the buffer keeps its size.
      if (owner && !deferred && data->size() > bytes.size() / 2 && ZipArchive::stored_intact(entry, *data)) {
        NORLET_TRY(count(entry));
        deferred = Deferred{out.files.size(), *data};
        // The empty placeholder keeps the attachment's place in the order until its data is filled
        // in below.
        out.files.push_back({base, {}});
        continue;
      }
      auto content = read(entry, *data);
      NORLET_TRY(content);
      if (*content) out.files.push_back({base, std::move(**content)});
      continue;
    }
    // The first usable markdown entry wins. An empty one, one that does not unpack or one that is
    // not UTF-8 leaves the body empty, so the search goes on.
    if (!out.md_content.empty() || !is_markdown(base)) continue;
    auto content = read(entry, *data);
    NORLET_TRY(content);
    if (!*content || !text::is_valid_utf8(**content)) continue;
    out.md_name = base;
    out.md_content = std::move(**content);
  }
  if (out.md_content.empty()) return std::unexpected(kNoBody);
  if (deferred) {
    // The offset is taken before the move, because afterwards the view may no longer point at live
    // memory; from then on only its length is used. Source and target can overlap, hence memmove.
    const auto at = static_cast<std::size_t>(deferred->data.data() - bytes.data());
    std::string taken = std::move(*owner);
    std::memmove(taken.data(), taken.data() + at, deferred->data.size());
    taken.resize(deferred->data.size());
    out.files[deferred->file].data = std::move(taken);
  }
  return out;
}

}  // namespace

std::expected<NoteZipContent, std::string> read_note_zip(std::string_view bytes, const NoteZipLimits& limits) {
  return read_entries(bytes, limits, nullptr);
}

// The view and the owner passed on are the same local string, which is what makes the offset in
// read_entries valid. The caller's string is given up even when reading fails.
std::expected<NoteZipContent, std::string> read_note_zip(std::string&& bytes, const NoteZipLimits& limits) {
  std::string owned = std::move(bytes);
  return read_entries(owned, limits, &owned);
}

// Attachment bytes become an array of numbers: the two bytes of Hi are written as [72,105].
std::string note_zip_json(const NoteZipContent& content) {
  std::string out = "{\"md_name\":" + Json(content.md_name).dump() + ",\"md_content\":" + Json(content.md_content).dump() +
                    ",\"files\":[";
  bool first_file = true;
  for (const auto& f : content.files) {
    if (!first_file) out += ',';
    first_file = false;
    out += "{\"name\":" + Json(f.name).dump() + ",\"data\":[";
    // Up to three digits and a comma for each byte.
    out.reserve(out.size() + f.data.size() * 4 + 4);
    for (std::size_t i = 0; i < f.data.size(); ++i) {
      if (i) out += ',';
      out += std::to_string(static_cast<unsigned char>(f.data[i]));
    }
    out += "]}";
  }
  out += "]}";
  return out;
}

// Takes the content by value so the attachment data can be moved out. Each file shows null in the
// JSON, and its bytes are listed under the path of that null, such as /files/0/data for the first.
NoteZipAnswer note_zip_answer(NoteZipContent content) {
  NoteZipAnswer out;
  out.json = "{\"md_name\":" + Json(content.md_name).dump() + ",\"md_content\":" + Json(content.md_content).dump() + ",\"files\":[";
  for (std::size_t i = 0; i < content.files.size(); ++i) {
    if (i) out.json += ',';
    out.json += "{\"name\":" + Json(content.files[i].name).dump() + ",\"data\":null}";
    out.bytes.emplace_back("/files/" + std::to_string(i) + "/data", std::move(content.files[i].data));
  }
  out.json += "]}";
  return out;
}

}  // namespace norlet::notes
