#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace norlet {

// One running probe. The scan holds the same entry, so a cancel reaches it
// even after the map has moved on to a newer probe with the same id.
struct ImportProbeEntry {
  std::atomic<bool> cancelled{false};
};

// Running probes by id, so a cancel can find its probe. The lock is held only
// for one insertion, lookup or removal.
struct ImportProbeState {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<ImportProbeEntry>> probes;
};

}  // namespace norlet
