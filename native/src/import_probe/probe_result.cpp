/*
 * Builds the JSON layout of a finished probe: to_json fills the top-level object and passes nested
 * parts to the small helpers above it. An absent source_record_id is written as null, while absent
 * local_records leave their key out. The result's text_owner is not written, but it must still
 * hold the source text during the call, because draft descriptions may be views into it.
 */
#include "import_probe/probe_result.h"

#include <cmath>

namespace norlet::import_probe {
namespace {

Json fields_json(const RecordFields& fields) {
  Json out = Json::object();
  for (const auto& [k, v] : fields) out[k] = v;
  return out;
}

// JSON has no form for NaN or infinity, so those become null.
Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

Json unresolved_json(const ImportUnresolvedField& f) {
  Json out = Json::object();
  out["source_field"] = f.source_field;
  out["value_types"] = f.value_types;
  out["non_empty_count"] = f.non_empty_count;
  out["distinct_count"] = f.distinct_count;
  out["deterministic_confidence"] = number(f.deterministic_confidence);
  out["ambiguity_codes"] = f.ambiguity_codes;
  out["candidate_fields"] = f.candidate_fields;
  return out;
}

// A description held as a view is merged so that keys are set in ascending order: with "date" and
// "title" in the payload it goes in just before "title". If the payload has its own "description"
// field, the view is assigned later and replaces it.
Json draft_json(const ImportDraftRecord& d) {
  Json out = Json::object();
  out["source_row_no"] = d.source_row_no;
  out["source_record_id"] = d.source_record_id ? Json(*d.source_record_id) : Json(nullptr);
  out["target_entity"] = d.target_entity;
  if (!d.description) {
    out["payload"] = fields_json(d.payload);
    return out;
  }
  // The description view takes its place in the payload's key order.
  Json payload = Json::object();
  bool placed = false;
  for (const auto& [k, v] : d.payload) {
    if (!placed && k > "description") {
      payload["description"] = std::string(*d.description);
      placed = true;
    }
    payload[k] = v;
  }
  // Reached when no key sorts after "description", which includes an empty payload.
  if (!placed) payload["description"] = std::string(*d.description);
  out["payload"] = std::move(payload);
  return out;
}

}  // namespace

Json to_json(const ImportProbeResult& r) {
  Json out = Json::object();
  out["probe_id"] = r.probe_id;
  out["source_kind"] = r.source_kind;
  out["adapter_version"] = r.adapter_version;
  out["file_name"] = r.file_name;
  out["file_size"] = r.file_size;
  out["source_fingerprint"] = r.source_fingerprint;
  out["format"] = r.format;
  out["structure_kind"] = r.structure_kind;
  out["confidence"] = number(r.confidence);
  out["total_records"] = r.total_records;
  Json counts = Json::object();
  for (const auto& [entity, n] : r.entity_counts) counts[entity] = n;
  out["entity_counts"] = std::move(counts);
  Json unresolved = Json::array();
  for (const auto& f : r.unresolved_required_fields) unresolved.push_back(unresolved_json(f));
  out["unresolved_required_fields"] = std::move(unresolved);
  out["mappings"] = Json::array();
  out["ai_samples"] = Json::array();
  Json drafts = Json::array();
  for (const auto& d : r.drafts) drafts.push_back(draft_json(d));
  out["drafts"] = std::move(drafts);
  // An engaged but empty list is still written, as an empty array, so the page can tell it from no
  // list.
  if (r.local_records) {
    Json local = Json::array();
    for (const auto& rec : *r.local_records) local.push_back(fields_json(rec));
    out["local_records"] = std::move(local);
  }
  return out;
}

}  // namespace norlet::import_probe
