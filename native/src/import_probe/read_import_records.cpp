/*
 * Turns one file's bytes, or a whole ZIP archive, into source records tagged with a format label.
 * The lower-cased extension picks the reader, and for txt and xls the decoded text decides
 * further. The archive path sends each extracted entry through the same single-file function and
 * pools the records in entry order.
 */
#include "core/try.h"
#include "import_probe/probe_errors.h"
#include "import_probe/readers.h"
#include "import_probe/text.h"
#include "zip/zip_reader.h"

namespace norlet::import_probe {
namespace {
using zip::is_safe_entry_name;
using zip::ZipArchive;

std::expected<ImportFileRecords, CommandError> with_format(const char* format, RecordsOrError records) {
  NORLET_TRY(records);
  return ImportFileRecords{format, std::move(*records)};
}

}  // namespace

std::expected<ImportFileRecords, CommandError> read_import_records(std::string_view name, std::string_view bytes) {
  auto ext = name_extension(name).value_or("");
  // Delimited files are passed on as raw bytes, since that reader does its own decoding.
  if (ext == "csv" || ext == "tsv") return with_format("csv", read_delimited_records(bytes));
  if (ext == "txt" || ext == "json" || ext == "jsonl" || ext == "ics" || ext == "xls") {
    auto decoded = decode_import_text(bytes);
    NORLET_TRY(decoded);
    // This view may point into `decoded`, which therefore has to stay in scope until the reader
    // returns; the records own their strings and may outlive it.
    std::string_view text = *decoded;
    if (ext == "txt") {
      // Both marks are required; a text file with only one of them is read as a delimited table.
      if (has_day_header_line(text) && has_bullet_line(text))
        return with_format("korvia_text", read_korvia_text_records(text));
      return with_format("csv", read_delimited_records(bytes));
    }
    if (ext == "ics") return with_format("ics", read_ics_records(text));
    if (ext == "xls") {
      // Markup is tested before tabs, because an XML workbook may be indented with tabs and would
      // otherwise be taken for a table.
      if (text.find("<Workbook") != std::string_view::npos && text.find("<Worksheet") != std::string_view::npos)
        return with_format("spreadsheetml", read_spreadsheetml_records(text));
      if (contains_tab(text)) return with_format("xls_text", read_delimited_records(text));
      return std::unexpected(error("UNSUPPORTED_IMPORT_FORMAT", "This XLS file is not a supported tabular calendar export."));
    }
    return with_format("json", read_json_records(text));
  }
  return std::unexpected(
      error("UNSUPPORTED_IMPORT_FORMAT", "Use CSV, TSV, JSON, JSONL, ICS, ZIP, or a directory containing those files."));
}

std::expected<ArchiveRecords, CommandError> read_archive_records(std::string_view bytes) {
  auto archive = ZipArchive::open(bytes);
  if (!archive) return std::unexpected(error("INVALID_IMPORT_FORMAT", "The ZIP archive is invalid."));
  ArchiveRecords parsed;
  bool retained = false;
  std::uint64_t expanded = 0;
  for (const auto& entry : archive->entries()) {
    // This comes before the directory check, so an entry whose data can't be located fails the
    // archive even if it is only a folder.
    auto data = archive->entry_data(entry);
    if (!data) return std::unexpected(error("INVALID_IMPORT_FORMAT", "A ZIP entry is invalid."));
    if (entry.name.ends_with('/') || entry.name.ends_with('\\')) continue;
    // The raw name has to be checked before sanitizing, which keeps just the last component:
    // "../a.csv" would become "a.csv" and the traversal would go unnoticed.
    if (!is_safe_entry_name(entry.name))
      return std::unexpected(error("ZIP_PATH_TRAVERSAL", "The ZIP archive contains an unsafe path."));
    auto name = sanitize_source_name(entry.name);
    // Sizes are summed before extraction, so the limit stops an entry before it is unpacked. With
    // two entries of 6,000,000 bytes, the second brings the total to 12,000,000, above 10,485,760,
    // and is refused. Entries passed over later count as well.
    expanded = saturating_add(expanded, entry.size);
    if (expanded > kMaxSourceBytes)
      return std::unexpected(error("FILE_TOO_LARGE", "Expanded ZIP data must not exceed 10 MB."));
    auto content = ZipArchive::extract(entry, *data);
    if (!content) return std::unexpected(error("INVALID_IMPORT_FORMAT", "A ZIP entry cannot be read."));
    auto records = read_import_records(name, *content);
    if (!records) continue;  // entries that are not import data are passed over
    // An entry read without error counts even if it gave no records.
    retained = true;
    parsed.formats.push_back(std::move(records->format));
    for (auto& r : records->records) parsed.records.push_back(std::move(r));
  }
  if (!retained)
    return std::unexpected(error("UNSUPPORTED_IMPORT_FORMAT", "The ZIP archive contains no supported import data."));
  return parsed;
}

}  // namespace norlet::import_probe
