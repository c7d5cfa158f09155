#include "local_share/share_download_count.h"

#include <cstdint>

#include "local_share/local_share_state.h"

namespace norlet::local_share {
namespace {

// Raises `active_downloads` only while the finished and the running downloads
// stay under the limit.
bool take_slot(LocalShareSession& session, std::uint64_t max_downloads) {
  for (auto seen = session.active_downloads.load();;) {
    auto done = session.completed_downloads.load();
    auto sum = done > UINT64_MAX - seen ? UINT64_MAX : done + seen;
    if (sum >= max_downloads) return false;
    if (session.active_downloads.compare_exchange_weak(seen, seen + 1)) return true;
  }
}

}  // namespace

void ShareDownloadGroups::prune(std::chrono::steady_clock::time_point now) {
  for (auto it = groups_.begin(); it != groups_.end();) {
    bool stale = it->second.active == 0 && now - it->second.last_seen >= kRangeGroupWindow;
    it = stale ? groups_.erase(it) : std::next(it);
  }
}

std::optional<DownloadTicket> ShareDownloadGroups::admit(LocalShareSession& session,
                                                         std::optional<DownloadFileKey> file, bool ranged,
                                                         std::uint64_t max_downloads) {
  if (!file) {
    if (!take_slot(session, max_downloads)) return std::nullopt;
    return DownloadTicket{};
  }
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  prune(now);
  auto it = groups_.find(*file);
  bool joins = ranged && it != groups_.end() &&
               (it->second.active > 0 || now - it->second.last_seen < kRangeGroupWindow);
  if (!joins) {
    // A whole-file request starts a download of its own, as does a range
    // with no download of the same file to join.
    if (it != groups_.end() && it->second.active > 0) {
      // Still running: this one counts apart from it.
      if (!take_slot(session, max_downloads)) return std::nullopt;
      return DownloadTicket{};
    }
    if (it == groups_.end() && groups_.size() >= kMaxDownloadGroups) {
      if (!take_slot(session, max_downloads)) return std::nullopt;
      return DownloadTicket{};
    }
    if (!take_slot(session, max_downloads)) return std::nullopt;
    Group fresh;
    fresh.active = 1;
    fresh.holds_slot = true;
    fresh.last_seen = now;
    groups_[*file] = fresh;
    return DownloadTicket{file};
  }
  auto& group = it->second;
  // A download already counted, or one running with its slot, takes no other.
  if (group.active == 0 && !group.counted) {
    if (!take_slot(session, max_downloads)) return std::nullopt;
    group.holds_slot = true;
  }
  ++group.active;
  group.last_seen = now;
  return DownloadTicket{file};
}

DownloadEnd ShareDownloadGroups::finish(LocalShareSession& session, const DownloadTicket& ticket, bool ok) {
  DownloadEnd end;
  if (!ticket.group) {
    end.succeeded = ok;
    if (ok) {
      end.counted = true;
      end.completed = session.completed_downloads.fetch_add(1) + 1;
    }
    session.active_downloads.fetch_sub(1);
    return end;
  }
  std::lock_guard lock(mutex_);
  auto& group = groups_.at(*ticket.group);
  group.last_seen = std::chrono::steady_clock::now();
  if (ok) group.succeeded = true;
  end.succeeded = group.succeeded;
  end.last = --group.active == 0;
  if (!end.last) return end;
  if (group.succeeded && !group.counted) {
    group.counted = true;
    end.counted = true;
    // Counted before the slot goes back, so the sum never dips under the truth.
    end.completed = session.completed_downloads.fetch_add(1) + 1;
  }
  if (group.holds_slot) {
    group.holds_slot = false;
    session.active_downloads.fetch_sub(1);
  }
  return end;
}

}  // namespace norlet::local_share
