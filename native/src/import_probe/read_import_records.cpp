#include "import_probe/probe_errors.h"
#include "import_probe/readers.h"
#include "import_probe/text.h"

namespace norlet::import_probe {
namespace {

std::expected<ImportFileRecords, CommandError> with_format(const char* format, RecordsOrError records) {
  if (!records) return std::unexpected(records.error());
  return ImportFileRecords{format, std::move(*records)};
}

}  // namespace

std::expected<ImportFileRecords, CommandError> read_import_records(std::string_view name, std::string_view bytes) {
  auto ext = name_extension(name).value_or("");
  if (ext == "csv" || ext == "tsv") return with_format("csv", read_delimited_records(bytes));
  if (ext == "txt" || ext == "json" || ext == "jsonl" || ext == "ics" || ext == "xls") {
    auto text = decode_import_text(bytes);
    if (!text) return std::unexpected(text.error());
    if (ext == "txt") {
      if (has_day_header_line(*text) && has_bullet_line(*text))
        return with_format("korvia_text", read_korvia_text_records(*text));
      return with_format("csv", read_delimited_records(bytes));
    }
    if (ext == "ics") return with_format("ics", read_ics_records(*text));
    if (ext == "xls") {
      if (text->find("<Workbook") != std::string::npos && text->find("<Worksheet") != std::string::npos)
        return with_format("spreadsheetml", read_spreadsheetml_records(*text));
      if (contains_tab(*text)) return with_format("xls_text", read_delimited_records(*text));
      return std::unexpected(error("UNSUPPORTED_IMPORT_FORMAT", "This XLS file is not a supported tabular calendar export."));
    }
    return with_format("json", read_json_records(*text));
  }
  return std::unexpected(
      error("UNSUPPORTED_IMPORT_FORMAT", "Use CSV, TSV, JSON, JSONL, ICS, ZIP, or a directory containing those files."));
}

}  // namespace norlet::import_probe
