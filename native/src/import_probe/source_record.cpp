/*
 * Finds a record's field by a list of candidate names and returns its value as text. The order of
 * the names sets the priority, and a blank or unusable value moves the search on to the next name.
 */
#include "import_probe/source_record.h"

#include "import_probe/text.h"

namespace norlet::import_probe {

namespace {

// The lookup in `written` uses the record's own key, not the name asked for, whose case may
// differ. Strings come back untrimmed.
std::string value_text(const std::string& key, const Json& value, const WrittenNumbers* written) {
  if (value.is_string()) return value.get_ref<const std::string&>();
  if (value.is_number()) {
    if (written) {
      if (auto as_written = written->find(key); as_written != written->end()) return as_written->second;
    }
    return value.dump();
  }
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  return {};
}

// Zero and false count as usable; null, arrays, objects and blank strings don't.
bool usable_text(const Json& value) {
  if (value.is_string()) return !trim(value.get_ref<const std::string&>()).empty();
  return value.is_number() || value.is_boolean();
}

}  // namespace

RecordFields::const_iterator first_text_field(const RecordFields& fields, std::span<const std::string_view> names) {
  for (auto name : names) {
    // Keys that differ only in case are met in byte order, so "ID" comes before "id". If "ID" is
    // blank, "id" isn't tried and the search goes on to the next name.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      if (!ascii_iequals(it->first, name)) continue;
      if (usable_text(it->second)) return it;
      break;  // the first matching key decides for this name
    }
  }
  return fields.end();
}

std::optional<std::string> first_field_text(const RecordFields& fields, std::span<const std::string_view> names,
                                            const WrittenNumbers* written) {
  auto it = first_text_field(fields, names);
  if (it == fields.end()) return std::nullopt;
  return value_text(it->first, it->second, written);
}

std::optional<std::string> record_id(const RecordFields& fields, const WrittenNumbers* written) {
  static constexpr std::string_view kIdKeys[] = {"id", "task_id", "uid"};
  return first_field_text(fields, kIdKeys, written);
}

}  // namespace norlet::import_probe
