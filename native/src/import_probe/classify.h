#pragma once
#include <expected>
#include <string>
#include <vector>

#include "import_probe/cancel_point.h"
#include "import_probe/probe_result.h"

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
std::expected<void, CommandError> classify_records(std::vector<ImportSourceRecord> records, const CancelPoint& cancel,
                                                   ImportProbeResult& result);

}  // namespace norlet::import_probe
