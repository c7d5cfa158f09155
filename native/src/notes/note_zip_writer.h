#pragma once
// Writes the export zip: the note body, then the attachments under
// "assets/", streamed from their temporary files.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace norlet::notes {

struct DownloadedAttachment {
  std::string name;  // as the page named it
  std::filesystem::path file;
};

// The archive goes to `destination`, which must not exist yet; a failure
// leaves a half-written file behind for the caller to remove.
std::expected<void, std::string> note_zip_write_task(const std::filesystem::path& destination,
                                                     const std::string& md_name, const std::string& md_content,
                                                     const std::vector<DownloadedAttachment>& attachments);

}  // namespace norlet::notes
