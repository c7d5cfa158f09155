#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace norlet::platform {

// $XDG_DATA_HOME/<identifier> (default ~/.local/share/<identifier>).
std::filesystem::path local_app_data_dir(const std::string& identifier);

// Creates `dir` (and missing parents) and leaves it mode 0700, tightening a
// folder that others could enter. The data folder holds the session token in
// the web view's storage, whose files WebKit writes world-readable.
std::expected<void, std::string> make_private_dir(const std::filesystem::path& dir);

// A temp directory only this user can enter: ${TMPDIR:-/tmp}/norlet-<uid>,
// mode 0700, owned by us and not a symlink. Replaces the shared temp folder so
// other users can neither read our files nor plant links in our names. When
// that name is refused (another owner, not a directory, cannot be made), a
// fresh norlet-<uid>-XXXXXX beside it is used for the rest of the run, so no
// other user can stop the program by taking the name.
std::expected<std::filesystem::path, std::string> private_temp_dir();

// The user's download folder ($XDG_DOWNLOAD_DIR, else ~/Downloads).
std::filesystem::path download_dir();

}  // namespace norlet::platform
