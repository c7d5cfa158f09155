#include <optional>

#include "import_probe/probe_errors.h"
#include "import_probe/readers.h"
#include "import_probe/text.h"

namespace norlet::import_probe {
namespace {

// Deeper documents are refused rather than parsed: a 10 MiB file of brackets
// would otherwise make values whose teardown runs the stack out.
constexpr int kMaxJsonDepth = 128;

// Counts brackets outside strings, so for valid JSON this is its nesting; for
// invalid JSON the answer does not matter, as the parse fails anyway. It runs
// before the parse because the library's per-value callback rescans each
// object's parent, which made long arrays of objects take quadratic time.
bool nests_too_deep(std::string_view text) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
    } else if (c == '[' || c == '{') {
      if (depth == kMaxJsonDepth) return true;
      ++depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::optional<Json> parse_json(std::string_view text) {
  if (nests_too_deep(text)) return std::nullopt;
  try {
    return Json::parse(text);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

constexpr const char* kArrayKeys[] = {"habits", "tasks", "items", "events", "records", "data"};

std::vector<Json> document_values(Json doc) {
  std::vector<Json> values;
  if (doc.is_array()) {
    values.reserve(doc.size());
    for (auto& v : doc) values.push_back(std::move(v));
    return values;
  }
  if (!doc.is_object()) return values;
  for (const char* key : kArrayKeys) {
    auto it = doc.find(key);
    if (it == doc.end()) continue;
    Json member = std::move(*it);
    doc.erase(key);
    if (!member.is_array()) continue;
    bool habits = std::string_view(key) == "habits";
    for (auto& v : member) {
      if (habits && v.is_object()) {
        bool has_entity = false;
        for (const auto& [k, _] : v.items()) has_entity = has_entity || ascii_iequals(k, "entity");
        if (!has_entity) v["entity"] = "habit";
      }
      values.push_back(std::move(v));
    }
    return values;
  }
  values.push_back(std::move(doc));
  return values;
}

}  // namespace

RecordsOrError read_json_records(std::string_view text) {
  auto lines = split_lines(text);
  int non_blank = 0;
  for (auto line : lines) {
    if (!trim(line).empty() && ++non_blank == 2) break;
  }
  std::vector<Json> values;
  auto doc = parse_json(text);
  if (doc) {
    values = document_values(std::move(*doc));
  } else if (non_blank >= 2) {
    for (auto line : lines) {
      if (trim(line).empty()) continue;
      auto value = parse_json(line);
      if (!value) return std::unexpected(error("INVALID_IMPORT_FORMAT", "A JSONL record is invalid."));
      values.push_back(std::move(*value));
    }
  } else {
    return std::unexpected(error("INVALID_IMPORT_FORMAT", "The JSON document is invalid."));
  }
  if (values.size() > kMaxRecords) return std::unexpected(record_limit());
  std::vector<ImportSourceRecord> records;
  for (auto& v : values) {
    if (!v.is_object()) continue;
    ImportSourceRecord record;
    for (auto& [k, member] : v.items()) record.fields[k] = std::move(member);
    record.source_record_id = record_id(record.fields);
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace norlet::import_probe
