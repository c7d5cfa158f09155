#include "import_probe/source_record.h"

#include "import_probe/text.h"

namespace norlet::import_probe {

namespace {

std::string value_text(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>();
  if (value.is_number()) return value.dump();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  return {};
}

bool usable_text(const Json& value) {
  if (value.is_string()) return !trim(value.get_ref<const std::string&>()).empty();
  return value.is_number() || value.is_boolean();
}

}  // namespace

RecordFields::const_iterator first_text_field(const RecordFields& fields, std::span<const std::string_view> names) {
  for (auto name : names) {
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      if (!ascii_iequals(it->first, name)) continue;
      if (usable_text(it->second)) return it;
      break;  // the first matching key decides for this name
    }
  }
  return fields.end();
}

std::optional<std::string> first_field_text(const RecordFields& fields, std::span<const std::string_view> names) {
  auto it = first_text_field(fields, names);
  if (it == fields.end()) return std::nullopt;
  return value_text(it->second);
}

std::optional<std::string> record_id(const RecordFields& fields) {
  return first_field_text(fields, {"id", "task_id", "uid"});
}

}  // namespace norlet::import_probe
