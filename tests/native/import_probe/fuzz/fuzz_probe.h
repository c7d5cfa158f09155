#pragma once
// What the probe does with a reader's records after reading them: name the
// source app and classify, so fuzzed records travel the whole way through.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import_probe/classify.h"
#include "import_probe/probe_errors.h"
#include "import_probe/readers.h"
#include "import_probe/source_app.h"

namespace norlet::import_probe::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline void classify(const std::vector<ImportSourceRecord>& records, const std::string& source_name) {
  if (records.empty() || records.size() > kMaxRecords) return;
  detect_source_app({source_name}, records.front());
  std::atomic<bool> flag{false};
  CheckpointHook no_hook;  // CancelPoint keeps a reference to it
  CancelPoint never(flag, no_hook);
  ImportProbeResult result;
  (void)classify_records(records, never, result);
}

// Reads the input as a file of the given name, as the probe would.
inline void probe_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
  auto parsed = read_import_records(name, as_text(data, size));
  if (parsed) classify(parsed->records, name);
}

}  // namespace norlet::import_probe::fuzz
