#pragma once
#include <expected>
#include <string>
#include <vector>

#include "import_probe/cancel_point.h"
#include "import_probe/probe_result.h"
#include "import_probe/readers.h"

namespace norlet::import_probe {

struct Classified {
  std::string target_entity;
  RecordFields payload;
};

Classified classify_import_record(const ImportSourceRecord& record);

std::string normalize_datetime_text(std::string_view s);
std::string normalize_date_text(std::string_view s);

// Fills drafts, entity_counts, total_records, structure_kind,
// unresolved_required_fields and local_records of the result. Takes the
// records, so their text can move into the drafts instead of being copied.
// The same for one delimited file read as views, classified straight from
// them. The drafts' descriptions are views into the table's text: the caller
// keeps it alive in the result's text_owner. False (and the result untouched)
// when a row has no title: the records are then needed whole, for
// classify_records.
std::expected<bool, CommandError> classify_table(const DelimitedTable& table, const CancelPoint& cancel,
                                                 ImportProbeResult& result);

std::expected<void, CommandError> classify_records(std::vector<ImportSourceRecord> records, const CancelPoint& cancel,
                                                   ImportProbeResult& result);

}  // namespace norlet::import_probe
