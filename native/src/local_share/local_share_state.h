#pragma once
// The LAN share's managed state: picked sources, sessions and the archive slot,
// and the phase and progress reporting every share path goes through.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/json.h"
#include "local_share/share_connections.h"
#include "local_share/share_download_count.h"
#include "local_share/share_guess_budget.h"
#include "local_share/share_page_slots.h"

namespace norlet::framework { class App; }

namespace norlet::local_share {

enum class ShareSourceKind { File, Directory };

// One item the user picked in the native dialog.
struct LocalShareSource {
  std::string handle;
  std::string name;
  std::filesystem::path path;  // canonical
  ShareSourceKind kind = ShareSourceKind::File;
  std::uint64_t size = 0;
};
Json serialize_share_source(const LocalShareSource& source);

// What pages see of a session.
struct LocalShareSnapshot {
  std::string session_id;
  std::string name;
  std::string source_kind;  // "file" or "archive"
  std::string phase = "ready";
  std::string url;
  std::string bind_address;
  std::uint64_t expires_at = 0;  // ms
  std::uint32_t max_downloads = 0;
  std::uint32_t completed_downloads = 0;
  bool access_code_required = false;
  std::uint64_t transferred_bytes = 0;
  std::uint64_t sequence = 1;
  std::optional<std::string> error_code;
};
Json serialize_share_snapshot(const LocalShareSnapshot& snapshot);

struct AccessFailure {
  std::uint32_t failures = 0;
  std::chrono::steady_clock::time_point last_failure;
  std::uint32_t pending = 0;  // compares running now
};

struct LocalShareSession {
  std::vector<LocalShareSource> sources;
  std::string token;
  std::string auth_cookie_value;

  std::mutex mutex;  // guards snapshot
  LocalShareSnapshot snapshot;

  std::uint64_t expires_at_secs = 0;
  std::atomic<std::uint64_t> transferred_bytes{0};
  std::atomic<std::uint64_t> completed_downloads{0};
  std::atomic<std::uint64_t> active_downloads{0};

  std::mutex progress_mutex;  // guards last_progress_at; taken before `mutex`
  std::chrono::steady_clock::time_point last_progress_at = std::chrono::steady_clock::now();

  std::mutex access_mutex;
  std::map<std::string, AccessFailure> access_failures;  // by peer IP text
  std::deque<std::chrono::steady_clock::time_point> share_failures;  // the newest wrong codes of all peers, newest last
  ShareGuessBudget guess_budget;
  ShareDownloadGroups download_groups;

  ShareConnections connections;
  SharePageCache pages;

  std::mutex resume_mutex;
  std::optional<std::string> resume_phase;

  std::optional<std::array<std::uint8_t, 32>> access_code_digest;
  std::atomic<bool> stopped{false};
  std::atomic<bool> paused{false};
};

// Shared by reference; each map has its own lock.
class LocalShareState {
 public:
  std::mutex source_handles_mutex;
  std::map<std::string, LocalShareSource> source_handles;
  std::mutex sessions_mutex;
  std::map<std::string, std::shared_ptr<LocalShareSession>> sessions;
  std::atomic<bool> archive_busy{false};
  ShareConnectionLimits limits;
  SharePageSlots page_slots;
  ShareThreads threads;
};

// How long stopping every share waits for the server's threads to end.
inline constexpr auto kShareThreadsJoinBound = std::chrono::seconds(3);

// Whole seconds since 1970 from the system clock; 0 before 1970.
std::uint64_t unix_now_secs();

// Stopped, or at or past its expiry.
bool session_has_ended(const LocalShareSession& session);
// How long until the expiry ends the session (rounded up); zero once it has ended.
std::chrono::milliseconds time_until_session_ends(const LocalShareSession& session);

LocalShareSnapshot take_share_snapshot(LocalShareSession& session);

std::shared_ptr<LocalShareSession> find_share_session(LocalShareState& state, const std::string& session_id);

// Stores the phase and error code; a real change raises the sequence and
// tells every window with `local-share-state-changed`.
void set_share_phase(LocalShareSession& session, framework::App& app, const std::string& phase,
                     std::optional<std::string> error_code);

// Adds bytes to the session total; sends `local-share-progress` at most every
// 200 ms per session unless forced.
void emit_share_progress(LocalShareSession& session, framework::App& app, std::uint64_t bytes, bool forced);

// Marks every live share stopped (once each), tells the pages, forgets the
// picked sources, and waits (within a bound) for the server's threads, whose
// listeners shut their connections down. Does nothing when the state is not
// registered.
void stop_all_local_shares(framework::App& app);

}  // namespace norlet::local_share
