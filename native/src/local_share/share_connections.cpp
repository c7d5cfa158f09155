#include "local_share/share_connections.h"

#include <sys/socket.h>
#include <system_error>

namespace norlet::local_share {

ShareThreads::~ShareThreads() {
  // Only reached once no thread holds the state; an ended thread may be the
  // one destroying it, and a thread cannot join itself.
  for (auto& t : ended_threads_)
    if (t.joinable()) t.detach();
  for (auto& t : running_)
    if (t.joinable()) t.detach();
}

bool ShareThreads::start(std::function<void()> body) {
  std::lock_guard lock(mutex_);
  auto self = running_.emplace(running_.end());
  try {
    // The new thread takes the lock only after this assignment is done.
    *self = std::thread([this, self, body = std::move(body)] {
      body();
      std::vector<std::thread> earlier;
      {
        std::lock_guard done(mutex_);
        earlier.swap(ended_threads_);
        ended_threads_.push_back(std::move(*self));
        running_.erase(self);
      }
      ended_.notify_all();
      for (auto& t : earlier) t.join();
    });
  } catch (const std::system_error&) {
    running_.erase(self);
    return false;
  }
  return true;
}

std::size_t ShareThreads::join_all(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  ended_.wait_for(lock, bound, [this] { return running_.empty(); });
  auto ended = std::move(ended_threads_);
  ended_threads_.clear();
  auto left = running_.size();
  lock.unlock();
  for (auto& t : ended) t.join();
  return left;
}

std::size_t ShareThreads::running() const {
  std::lock_guard lock(mutex_);
  return running_.size();
}

ShareConnections::Admission ShareConnections::admit(int socket, const std::string& peer_ip,
                                                    const ShareConnectionLimits& limits) {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  auto& from_peer = per_peer_[peer_ip];
  if (from_peer >= limits.per_peer) return Admission::PeerFull;
  if (open_.size() - evicted_ >= limits.per_share && !make_room_for(peer_ip, now)) {
    if (from_peer == 0) per_peer_.erase(peer_ip);
    return Admission::ShareFull;
  }
  ++per_peer_[peer_ip];
  open_[socket] = Entry{peer_ip, now, false, false};
  return Admission::Admitted;
}

bool ShareConnections::make_room_for(const std::string& peer_ip, std::chrono::steady_clock::time_point now) {
  const std::size_t newcomer = per_peer_.count(peer_ip) ? per_peer_.at(peer_ip) : 0;
  const std::string* biggest = nullptr;
  std::size_t most = 0;
  for (const auto& [peer, count] : per_peer_) {
    if (count > most) most = count, biggest = &peer;
  }
  // Only a peer that would still hold at least as many as the newcomer gives
  // way, so that peers holding connections open cannot trade places forever.
  auto oldest_waiting = [&](auto eligible) {
    auto victim = open_.end();
    for (auto it = open_.begin(); it != open_.end(); ++it) {
      const auto& e = it->second;
      if (e.answering || e.evicted || !eligible(e)) continue;
      if (victim == open_.end() || e.admitted < victim->second.admitted) victim = it;
    }
    return victim;
  };
  auto victim = open_.end();
  if (biggest && most >= newcomer + 2) victim = oldest_waiting([&](const Entry& e) { return e.peer == *biggest; });
  if (victim == open_.end() && newcomer == 0)
    victim = oldest_waiting([&](const Entry& e) { return now - e.admitted >= kIdleBeforeEviction; });
  if (victim == open_.end()) return false;
  // Under the lock, so the socket has not been closed (and its number reused).
  ::shutdown(victim->first, SHUT_RD);
  victim->second.evicted = true;
  ++evicted_;
  if (auto peer = per_peer_.find(victim->second.peer); peer != per_peer_.end() && --peer->second == 0)
    per_peer_.erase(peer);
  return true;
}

void ShareConnections::mark_answering(int socket) {
  std::lock_guard lock(mutex_);
  if (auto it = open_.find(socket); it != open_.end()) it->second.answering = true;
}

void ShareConnections::release(int socket) {
  std::lock_guard lock(mutex_);
  auto it = open_.find(socket);
  if (it == open_.end()) return;
  if (it->second.evicted) {
    --evicted_;
  } else if (auto peer = per_peer_.find(it->second.peer); peer != per_peer_.end() && --peer->second == 0) {
    per_peer_.erase(peer);
  }
  open_.erase(it);
}

void ShareConnections::shut_down_all() {
  // Under the lock, so no socket here has been closed (and its number reused).
  std::lock_guard lock(mutex_);
  for (const auto& [socket, entry] : open_) ::shutdown(socket, entry.answering ? SHUT_RDWR : SHUT_RD);
}

std::size_t ShareConnections::size() const {
  std::lock_guard lock(mutex_);
  return open_.size();
}

}  // namespace norlet::local_share
