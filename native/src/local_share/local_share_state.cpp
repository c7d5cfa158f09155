#include "local_share/local_share_state.h"

#include <vector>

#include "framework/app.h"

namespace norlet {

void stop_all_local_shares(framework::App& app) {
  auto state = app.try_state<LocalShareState>();
  if (!state) return;
  std::vector<std::shared_ptr<ShareSession>> snapshot;
  {
    std::lock_guard lock(state->sessions_mutex);
    for (auto& [id, session] : state->sessions) snapshot.push_back(session);
  }
  for (auto& session : snapshot) {
    if (session->stopped.exchange(true)) continue;
    session->paused = false;
    {
      std::lock_guard lock(session->phase_mutex);
      session->phase = "stopped";
    }
    app.emit("local-share-state-changed", Json{{"sessionId", session->id}, {"phase", "stopped"}});
  }
  std::lock_guard lock(state->sources_mutex);
  state->picked_sources.clear();
}

}  // namespace norlet
