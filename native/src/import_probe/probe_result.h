#pragma once
// The records a probe hands back to the page, and their JSON layout.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/json.h"
#include "import_probe/source_record.h"

namespace norlet::import_probe {

struct ImportDraftRecord {
  std::uint64_t source_row_no = 0;
  std::optional<std::string> source_record_id;
  std::string target_entity;
  RecordFields payload;  // ascending key order
  // The payload's description when it is a view into the source's text
  // (held by the result's text_owner) instead of a payload field.
  std::optional<std::string_view> description;
};

struct ImportUnresolvedField {
  std::string source_field;
  std::vector<std::string> value_types;
  std::uint64_t non_empty_count = 0;
  std::uint64_t distinct_count = 0;
  double deterministic_confidence = 0.0;
  std::vector<std::string> ambiguity_codes;
  std::vector<std::string> candidate_fields;
};

struct ImportProbeResult {
  std::string probe_id;
  std::string source_kind;
  std::string adapter_version;
  std::string file_name;
  std::uint64_t file_size = 0;
  std::string source_fingerprint;
  std::string format;
  std::string structure_kind;
  double confidence = 0.0;
  std::uint64_t total_records = 0;
  std::vector<std::pair<std::string, std::uint64_t>> entity_counts;  // order of first appearance
  std::vector<ImportUnresolvedField> unresolved_required_fields;
  std::vector<ImportDraftRecord> drafts;
  std::optional<std::vector<RecordFields>> local_records;
  std::shared_ptr<const void> text_owner;  // what the drafts' description views point into
};

Json to_json(const ImportProbeResult& result);

}  // namespace norlet::import_probe
