#pragma once
#include <expected>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/command_error.h"
#include "framework/json.h"

namespace norlet::import_probe {

// Keys stay in ascending byte order, as detection and drafts rely on it.
using RecordFields = std::map<std::string, Json>;

struct ImportSourceRecord {
  std::optional<std::string> source_record_id;
  RecordFields fields;
};

struct ImportFileRecords {
  std::string format;
  std::vector<ImportSourceRecord> records;
};

using RecordsOrError = std::expected<std::vector<ImportSourceRecord>, CommandError>;

// A field's number as the source wrote it ("1.50"), where that differs from
// the parsed value's own text ("1.5").
using WrittenNumbers = std::map<std::string, std::string>;

// The field whose value first_field_text gives, or end().
RecordFields::const_iterator first_text_field(const RecordFields& fields, std::span<const std::string_view> names);

// The first usable text among the named fields (keys matched ignoring ASCII case).
std::optional<std::string> first_field_text(const RecordFields& fields, std::span<const std::string_view> names,
                                            const WrittenNumbers* written = nullptr);
inline std::optional<std::string> first_field_text(const RecordFields& fields,
                                                   std::initializer_list<std::string_view> names) {
  return first_field_text(fields, std::span<const std::string_view>(names.begin(), names.size()));
}

// Id keys of delimited, JSON and spreadsheet records.
std::optional<std::string> record_id(const RecordFields& fields, const WrittenNumbers* written = nullptr);

}  // namespace norlet::import_probe
