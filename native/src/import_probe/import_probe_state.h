#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace norlet {

struct ImportProbeEntry;

// Running probes by id, so a cancel can find its probe.
struct ImportProbeState {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<ImportProbeEntry>> probes;
};

}  // namespace norlet
