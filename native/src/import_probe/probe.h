#pragma once
// The dry-run probe: collects the chosen sources, reads their records, names
// the source app and classifies the records. It writes nothing.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/command_error.h"
#include "framework/json.h"
#include "import_probe/cancel_point.h"
#include "import_probe/probe_result.h"

namespace norlet::import_probe {

struct ImportProbeProgress {
  std::string probe_id;
  std::string phase;  // "selected" or "parsing"
  std::uint64_t records = 0;
  std::uint64_t bytes = 0;
};

Json to_json(const ImportProbeProgress& progress);

using ProgressSink = std::function<void(const ImportProbeProgress&)>;

std::expected<ImportProbeResult, CommandError> run_import_probe(const std::string& probe_id,
                                                               const std::vector<std::filesystem::path>& roots,
                                                               const std::atomic<bool>& cancel,
                                                               const ProgressSink& emit_progress,
                                                               const CheckpointHook& on_checkpoint = {});

}  // namespace norlet::import_probe
