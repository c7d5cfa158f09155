/*
 * Pure string functions that make names fit for the export archive, each returning a new string. A
 * character or segment that is not allowed is replaced or dropped; no name is refused.
 */
#include "notes/note_zip_names.h"

#include "text/white_space.h"

namespace norlet::notes {
namespace {

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  for (auto hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, at)) {
    out.append(text.substr(at, hit - at)).append(to);
    // The search goes on after the match in the source, so inserted text is not searched again:
    // "..." becomes "_.". An empty `from` would never move on.
    at = hit + from.size();
  }
  out.append(text.substr(at));
  return out;
}

bool is_drive_prefix(std::string_view segment) {
  if (segment.size() < 2 || segment[1] != ':') return false;
  char c = segment[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string default_zip_name(std::string_view file_name) {
  if (text::is_blank(file_name)) return "note.zip";
  std::string out(file_name);
  for (char& c : out) {
    if (c == '/' || c == '\\' || c == ':') c = '_';
  }
  return out;
}

std::string clean_asset_name(std::string_view name) { return replace_all(replace_all(name, "\\", "_"), "..", "_"); }

std::string safe_md_name(std::string_view md_name) {
  std::string out;
  std::size_t start = 0;
  // Takes one segment per turn and drops ".." without resolving it: "C:\notes\..\a.md" gives
  // "notes/a.md".
  while (start <= md_name.size()) {
    auto end = md_name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = md_name.size();
    auto segment = md_name.substr(start, end - start);
    start = end + 1;
    if (segment == "." || segment == "..") continue;
    // Whatever segment comes to stand first must not name a drive, also
    // when dropped ".." segments stood before it.
    if (out.empty() && is_drive_prefix(segment)) segment.remove_prefix(2);
    // Checked again because removing a drive can leave nothing or dots, as in "C:..".
    if (segment.empty() || segment == "." || segment == "..") continue;
    if (!out.empty()) out += '/';
    out.append(segment);
  }
  return out.empty() ? "note.md" : out;
}

}  // namespace norlet::notes
