/*
 * Runs the probe under a fixed id and gathers what it gives: the result as JSON or the error as
 * one string, plus the progress reports in order. Tests use the full run, or its short form when
 * only success or the error text matters.
 */
#pragma once
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "import_probe/probe.h"

namespace norlet::import_probe::test {

struct ProbeRun {
  std::optional<Json> result;
  std::string error;  // "CODE: message"
  std::vector<ImportProbeProgress> progress;
};

inline ProbeRun probe(const std::vector<std::filesystem::path>& roots, const CheckpointHook& hook = {},
                      std::atomic<bool>* flag = nullptr) {
  // Stands in when the caller passes no flag, so each run starts uncancelled.
  std::atomic<bool> own{false};
  ProbeRun run;
  auto got = run_import_probe("p1", roots, flag ? *flag : own,
                              [&](const ImportProbeProgress& p) { run.progress.push_back(p); }, hook);
  if (got) run.result = to_json(*got);
  else run.error = got.error().code + ": " + got.error().message;
  return run;
}

inline std::string outcome(const std::vector<std::filesystem::path>& roots) {
  auto run = probe(roots);
  return run.result ? "ok" : run.error;
}

}  // namespace norlet::import_probe::test
