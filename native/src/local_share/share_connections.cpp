#include "local_share/share_connections.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

#include "local_share/share_transfer.h"

namespace norlet::local_share {
namespace {

// Ends an answering connection at once with a reset: what the kernel still
// holds for the peer is dropped, not sent after the share let it go. The
// socket's number is taken over by /dev/null, which releases the socket now
// (the shutdown first wakes its thread's blocked calls) while the number stays
// its thread's to close, so it cannot be reused meanwhile; that thread's next
// call on it fails.
void cut_socket(int socket) {
  // Reset now, even while its thread is inside a call on it: a shutdown alone
  // lets the queue flow out behind a FIN until that call returns.
  reset_now(socket);
  ::shutdown(socket, SHUT_RDWR);
  int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null < 0) return;  // the thread's close resets it a little later
  (void)::dup3(null, socket, O_CLOEXEC);
  ::close(null);
}

}  // namespace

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

ShareConnections::~ShareConnections() {
  // Threads not joined by now belong to a listener that gave up waiting; one of
  // them may be the thread dropping the last reference to this share.
  for (auto& [id, entry] : open_)
    if (entry.thread.joinable()) entry.thread.detach();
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
  auto id = next_id_++;
  Entry entry;
  entry.peer = peer_ip;
  entry.socket = socket;
  entry.admitted = now;
  open_.emplace(id, std::move(entry));
  by_socket_[socket] = id;
  return Admission::Admitted;
}

bool ShareConnections::start(int socket, std::function<void()> body) {
  std::lock_guard lock(mutex_);
  auto found = by_socket_.find(socket);
  if (found == by_socket_.end()) return false;
  const Id id = found->second;
  auto& entry = open_.at(id);
  try {
    // The thread's finish takes the lock, so it waits for this assignment.
    entry.thread = std::thread([this, id, body = std::move(body)] {
      body();
      finish(id);
    });
  } catch (const std::system_error&) {
    by_socket_.erase(found);
    if (entry.evicted) {
      --evicted_;
    } else if (auto peer = per_peer_.find(entry.peer); peer != per_peer_.end() && --peer->second == 0) {
      per_peer_.erase(peer);
    }
    open_.erase(id);
    return false;
  }
  return true;
}

void ShareConnections::finish(Id id) {
  std::lock_guard lock(mutex_);
  auto& entry = open_.at(id);
  // Closed under the lock, so a stop never shuts a number reused meanwhile.
  by_socket_.erase(entry.socket);
  ::close(entry.socket);
  entry.socket = -1;
  entry.ended = true;
  ended_.push_back(id);
}

std::size_t ShareConnections::reap() {
  std::vector<std::pair<Id, std::thread>> done;
  {
    std::lock_guard lock(mutex_);
    for (Id id : ended_) done.emplace_back(id, std::move(open_.at(id).thread));
    ended_.clear();
  }
  if (done.empty()) return size();
  for (auto& [id, thread] : done)
    if (thread.joinable()) thread.join();
  std::lock_guard lock(mutex_);
  for (auto& [id, thread] : done) {
    auto it = open_.find(id);
    if (it->second.evicted) {
      --evicted_;
    } else if (auto peer = per_peer_.find(it->second.peer); peer != per_peer_.end() && --peer->second == 0) {
      per_peer_.erase(peer);
    }
    open_.erase(it);
  }
  return open_.size();
}

bool ShareConnections::make_room_for(const std::string& peer_ip, std::chrono::steady_clock::time_point now) {
  if (evicted_ >= kMaxEvictedPending) return false;
  const std::size_t newcomer = per_peer_.count(peer_ip) ? per_peer_.at(peer_ip) : 0;
  const std::string* biggest = nullptr;
  std::size_t most = 0;
  for (const auto& [peer, count] : per_peer_) {
    if (count > most) most = count, biggest = &peer;
  }
  auto oldest = [&](auto eligible) {
    auto victim = open_.end();
    for (auto it = open_.begin(); it != open_.end(); ++it) {
      const auto& e = it->second;
      if (e.evicted || e.ended || !eligible(e)) continue;
      if (victim == open_.end() || e.admitted < victim->second.admitted) victim = it;
    }
    return victim;
  };
  // Only a peer that would still hold at least as many as the newcomer gives
  // way, so that peers holding connections open cannot trade places forever.
  // Its oldest goes whether it waits for a request or reads its answer slowly.
  auto victim = open_.end();
  if (biggest && most >= newcomer + 2) victim = oldest([&](const Entry& e) { return e.peer == *biggest; });
  if (victim == open_.end() && newcomer == 0)
    victim = oldest([&](const Entry& e) { return !e.answering && now - e.admitted >= kIdleBeforeEviction; });
  if (victim == open_.end()) return false;
  // Under the lock, so the socket has not been closed (and its number reused).
  if (victim->second.answering) cut_socket(victim->second.socket);
  else ::shutdown(victim->second.socket, SHUT_RD);
  victim->second.evicted = true;
  ++evicted_;
  if (auto peer = per_peer_.find(victim->second.peer); peer != per_peer_.end() && --peer->second == 0)
    per_peer_.erase(peer);
  return true;
}

void ShareConnections::mark_answering(int socket) {
  std::lock_guard lock(mutex_);
  if (auto it = by_socket_.find(socket); it != by_socket_.end()) open_.at(it->second).answering = true;
}

void ShareConnections::mark_delivering(int socket) {
  std::lock_guard lock(mutex_);
  if (auto it = by_socket_.find(socket); it != by_socket_.end()) open_.at(it->second).delivering = true;
}

void ShareConnections::shut_down_all(bool spare_delivering) {
  // Under the lock, so no socket here has been closed (and its number reused).
  std::lock_guard lock(mutex_);
  for (const auto& [socket, id] : by_socket_) {
    const auto& entry = open_.at(id);
    if (spare_delivering && entry.delivering) continue;
    if (entry.answering) cut_socket(socket);
    else ::shutdown(socket, SHUT_RD);
  }
}

std::size_t ShareConnections::size() const {
  std::lock_guard lock(mutex_);
  return open_.size();
}

}  // namespace norlet::local_share
