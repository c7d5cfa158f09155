#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace norlet::framework { class App; }

namespace norlet {

struct ShareSession {
  std::string id;
  std::atomic<bool> stopped{false};
  std::atomic<bool> paused{false};
  std::mutex phase_mutex;
  std::string phase = "active";
};

struct ShareSource;

// Shared by reference; each map has its own lock.
class LocalShareState {
 public:
  std::mutex sessions_mutex;
  std::map<std::string, std::shared_ptr<ShareSession>> sessions;
  std::mutex sources_mutex;
  std::map<std::string, std::shared_ptr<ShareSource>> picked_sources;
};

// Marks every live share stopped (once each), tells the pages, and forgets the
// picked sources. Does nothing when the state is not registered.
void stop_all_local_shares(framework::App& app);

}  // namespace norlet
