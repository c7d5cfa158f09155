/*
 * Works on the state that the share's commands and server threads have in common: finding a
 * session, judging its expiry, copying its snapshot and reporting its changes to the pages. Phase
 * changes and progress reports raise the same sequence number under the session mutex, so events
 * of both kinds can be put in order. Byte and download totals live in atomics and join the
 * snapshot only when a copy is taken.
 */
#include "local_share/local_share_state.h"

#include <limits>

#include "core/diagnostics.h"

#include "framework/app.h"

namespace norlet::local_share {
namespace {
constexpr std::uint64_t kMaxSequence = std::numeric_limits<std::uint64_t>::max();
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // Compares with the room that is left, because a + b would wrap before it could be tested. With
  // b = 10, an a above the maximum minus 10 gives the maximum.
  return a > kMaxSequence - b ? kMaxSequence : a + b;
}
}  // namespace

Json serialize_share_source(const LocalShareSource& source) {
  Json out = Json::object();
  out["handle"] = source.handle;
  out["name"] = source.name;
  out["path"] = source.path.string();
  out["kind"] = source.kind == ShareSourceKind::File ? "file" : "directory";
  out["size"] = source.size;
  return out;
}

Json serialize_share_snapshot(const LocalShareSnapshot& s) {
  Json out = Json::object();
  out["sessionId"] = s.session_id;
  out["name"] = s.name;
  out["sourceKind"] = s.source_kind;
  out["phase"] = s.phase;
  out["url"] = s.url;
  out["bindAddress"] = s.bind_address;
  out["expiresAt"] = s.expires_at;
  out["maxDownloads"] = s.max_downloads;
  out["completedDownloads"] = s.completed_downloads;
  out["accessCodeRequired"] = s.access_code_required;
  out["transferredBytes"] = s.transferred_bytes;
  out["sequence"] = s.sequence;
  out["errorCode"] = s.error_code ? Json(*s.error_code) : Json(nullptr);
  return out;
}

std::uint64_t unix_now_secs() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

bool session_has_ended(const LocalShareSession& session) {
  return session.stopped.load() || unix_now_secs() >= session.expires_at_secs;
}

std::chrono::milliseconds time_until_session_ends(const LocalShareSession& session) {
  using namespace std::chrono;
  if (session_has_ended(session)) return milliseconds(0);
  auto end = system_clock::time_point(seconds(static_cast<seconds::rep>(session.expires_at_secs)));
  // Rounding up turns 0.3 ms into 1 ms, so a waiter does not wake just before the end. The lower
  // bound covers the clock passing the expiry after the check above, when the difference is zero
  // or negative.
  return std::max(milliseconds(1), ceil<milliseconds>(end - system_clock::now()));
}

LocalShareSnapshot take_share_snapshot(LocalShareSession& session) {
  // The mutex is not recursive, so a caller must not hold it already.
  std::lock_guard lock(session.mutex);
  LocalShareSnapshot s = session.snapshot;
  // The atomics hold the live counts; the copy's own two fields are overwritten with them.
  s.completed_downloads = static_cast<std::uint32_t>(session.completed_downloads.load());
  s.transferred_bytes = session.transferred_bytes.load();
  return s;
}

// The returned pointer shares ownership, so the session stays alive after the map lock is
// released.
std::shared_ptr<LocalShareSession> find_share_session(LocalShareState& state, const std::string& session_id) {
  std::lock_guard lock(state.sessions_mutex);
  auto it = state.sessions.find(session_id);
  return it == state.sessions.end() ? nullptr : it->second;
}

void set_share_phase(LocalShareSession& session, framework::App& app, const std::string& phase,
                     std::optional<std::string> error_code) {
  {
    std::lock_guard lock(session.mutex);
    // A repeated phase with the same error code neither raises the sequence nor sends an event.
    if (session.snapshot.phase == phase && session.snapshot.error_code == error_code) return;
    session.snapshot.phase = phase;
    session.snapshot.error_code = std::move(error_code);
    // Stops at the maximum, since wrapping to 0 would make a newer event look older.
    if (session.snapshot.sequence != kMaxSequence) ++session.snapshot.sequence;
  }
  // Emitted without the session lock; the snapshot may already carry a later change.
  app.emit("local-share-state-changed", serialize_share_snapshot(take_share_snapshot(session)));
}

// The bytes are counted even when the event is held back; the next event that goes out carries the
// total.
void emit_share_progress(LocalShareSession& session, framework::App& app, std::uint64_t bytes, bool forced) {
  std::uint64_t total = 0;
  // A plain fetch_add could wrap, so the saturated sum is swapped in. If another thread got there
  // first, the failed exchange reloads the old value and the sum is made again.
  for (auto old = session.transferred_bytes.load();;) {
    total = saturating_add(old, bytes);
    if (session.transferred_bytes.compare_exchange_weak(old, total)) break;
  }
  // Held until the function returns, so a session's progress events are emitted one at a time.
  std::lock_guard progress(session.progress_mutex);
  auto now = std::chrono::steady_clock::now();
  if (!forced && now - session.last_progress_at < kProgressInterval) return;
  session.last_progress_at = now;
  Json payload = Json::object();
  {
    std::lock_guard lock(session.mutex);
    if (session.snapshot.sequence != kMaxSequence) ++session.snapshot.sequence;
    payload["sessionId"] = session.snapshot.session_id;
    payload["phase"] = session.snapshot.phase;
    payload["bytes"] = total;
    payload["sequence"] = session.snapshot.sequence;
  }
  app.emit("local-share-progress", payload);
}

void stop_all_local_shares(framework::App& app) {
  auto state = app.try_state<LocalShareState>();
  if (!state) return;
  std::vector<std::shared_ptr<LocalShareSession>> all;
  {
    std::lock_guard lock(state->sessions_mutex);
    // Copies the pointers so that the map lock is not held while connections close and events go
    // out.
    for (auto& [id, session] : state->sessions) all.push_back(session);
  }
  for (auto& session : all) {
    // The exchange returns the earlier value, so a session that was already stopped is passed
    // over.
    if (session->stopped.exchange(true)) continue;
    session->paused = false;
    session->connections.shut_down_all();
    set_share_phase(*session, app, "stopped", std::nullopt);
  }
  {
    std::lock_guard lock(state->source_handles_mutex);
    state->source_handles.clear();
  }
  // Comes last, when the sessions have been marked stopped and their connections shut; threads
  // that outlast the bound are only logged.
  if (auto left = state->threads.join_all(kShareThreadsJoinBound); left > 0)
    diagnostic("local-share", std::to_string(left) + " server threads still running");
}

}  // namespace norlet::local_share
