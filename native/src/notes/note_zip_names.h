#pragma once
// The names a note export uses: the proposed file name, the body entry and
// the attachment entries.
#include <string>
#include <string_view>

namespace norlet::notes {

// "note.zip" for a blank name; otherwise the name with "/", "\" and ":" made "_".
std::string default_zip_name(std::string_view file_name);
// Every "\" and then every ".." (left to right, no overlap) becomes "_".
std::string clean_asset_name(std::string_view name);
// The body's entry name without "." and ".." or empty segments, a leading
// slash or a drive prefix, so it cannot climb out of the folder it is
// unpacked into; inner folders stay. "note.md" when nothing is left.
std::string safe_md_name(std::string_view md_name);

}  // namespace norlet::notes
