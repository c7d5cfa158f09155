#include "local_share/share_connections.h"

#include <sys/socket.h>
#include <system_error>

namespace norlet {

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
  if (open_.size() >= limits.per_share) return Admission::ShareFull;
  auto& from_peer = per_peer_[peer_ip];
  if (from_peer >= limits.per_peer) return Admission::PeerFull;
  ++from_peer;
  open_[socket] = Entry{peer_ip, false};
  return Admission::Admitted;
}

void ShareConnections::mark_answering(int socket) {
  std::lock_guard lock(mutex_);
  if (auto it = open_.find(socket); it != open_.end()) it->second.answering = true;
}

void ShareConnections::release(int socket) {
  std::lock_guard lock(mutex_);
  auto it = open_.find(socket);
  if (it == open_.end()) return;
  auto peer = per_peer_.find(it->second.peer);
  if (peer != per_peer_.end() && --peer->second == 0) per_peer_.erase(peer);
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

}  // namespace norlet
