#pragma once
// The note export: the attachments downloaded into a private folder of the
// call's own, then the zip written beside the chosen destination and moved
// there only once it is whole.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/app.h"
#include "notes/note_zip_writer.h"

namespace norlet::notes {

struct NoteZipEntry {
  std::string name;
  std::string url;           // fetched without credentials
  std::string fallback_url;  // fetched with the session token
};

struct DownloadSettings {
  std::string token;
  std::string service_origin;  // the only origin the token goes to
  long connect_timeout_ms = 15'000;
  long total_timeout_ms = 120'000;
};

inline constexpr std::size_t kParallelDownloads = 3;
// The work folders of exports in the private temp folder: this prefix and a UUID.
inline constexpr const char* kExportFolderPrefix = "quon-note-export-";

// One attachment into `file`: the direct address, then the fallback; the
// message of the last candidate tried when both fail.
std::expected<void, std::string> download_note_attachment(const NoteZipEntry& entry, const DownloadSettings& settings,
                                                          const std::filesystem::path& file);

// Downloads every entry on the blocking pool, at most three at a time; the
// ones that succeeded, in the order they finished.
std::vector<DownloadedAttachment> download_attachments(framework::App& app, const std::vector<NoteZipEntry>& files,
                                                       const DownloadSettings& settings,
                                                       const std::filesystem::path& folder);

}  // namespace norlet::notes
