#pragma once
// Who the share server is serving: the threads it has started, the open
// connections of each share under their caps, and the sockets a stop wakes.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace norlet::local_share {

// Every connection has a thread of its own, so these caps bound the threads
// too. Browsers open about six connections per host, so 32 per address lets
// one device load pages and run several downloads, while one misbehaving peer
// leaves most of the share to the others; 256 per share keeps a flood from many
// addresses to a few hundred small threads and descriptors.
inline constexpr std::size_t kMaxConnectionsPerShare = 256;
inline constexpr std::size_t kMaxConnectionsPerPeer = 32;

// A full share makes room for a newcomer rather than refusing it, so that
// peers which hold connections open, or read their answers slowly, cannot keep
// others out: the peer holding the most gives up its oldest connection,
// whatever that connection is doing.
// A newcomer with no connection may also take the place of any connection
// that has waited this long for its request, longer than a browser takes.
inline constexpr auto kIdleBeforeEviction = std::chrono::seconds(1);

// A download whose peer takes no byte for this long is given up, so that
// peers which stop reading cannot hold the share's downloads.
inline constexpr auto kStalledSendLimit = std::chrono::seconds(10);

struct ShareConnectionLimits {
  std::size_t per_share = kMaxConnectionsPerShare;
  std::size_t per_peer = kMaxConnectionsPerPeer;
  std::chrono::milliseconds stalled_send = kStalledSendLimit;
};

// The listener threads of all shares. They hold the application, so the
// program joins them before it tears the application down; each listener joins
// its share's connection threads before it ends.
class ShareThreads {
 public:
  ShareThreads() = default;
  ShareThreads(const ShareThreads&) = delete;
  ShareThreads& operator=(const ShareThreads&) = delete;
  ~ShareThreads();

  // Runs `body` on a thread of its own; false when no thread could be made.
  bool start(std::function<void()> body);
  // Waits until every thread has ended or `bound` has passed and joins the
  // ended ones. Answers how many are still running.
  std::size_t join_all(std::chrono::milliseconds bound);
  std::size_t running() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::list<std::thread> running_;
  // Ended threads wait here until the next one to end (or join_all) joins them.
  std::vector<std::thread> ended_threads_;
};

// The open connections of one share and the thread of each. A connection
// holds its place under the caps until its thread has ended and the listener
// has joined it, so the caps bound the threads too.
class ShareConnections {
 public:
  enum class Admission { Admitted, ShareFull, PeerFull };

  ShareConnections() = default;
  ShareConnections(const ShareConnections&) = delete;
  ShareConnections& operator=(const ShareConnections&) = delete;
  ~ShareConnections();

  Admission admit(int socket, const std::string& peer_ip, const ShareConnectionLimits& limits);
  // Runs `body` on a thread of its own for an admitted socket; the socket is
  // closed when the body is done. False (and the socket forgotten, still open)
  // when no thread could be made.
  bool start(int socket, std::function<void()> body);
  // The request has been read: from now on a stop cuts the connection off
  // instead of letting it answer.
  void mark_answering(int socket);
  // The whole answer has been written; what is left is the kernel's to send.
  void mark_delivering(int socket);
  // Joins the threads that have ended and forgets their connections. Answers
  // how many connections are still held.
  std::size_t reap();
  // A stop or expiry: connections still reading see the end of their stream
  // (and answer that the share has ended); the others' reads and writes fail
  // and what the kernel still holds for their peers is dropped.
  // `spare_delivering` leaves connections whose answers are written alone.
  void shut_down_all(bool spare_delivering = false);
  // Connections held: open, or ended and not yet joined.
  std::size_t size() const;

 private:
  using Id = std::uint64_t;
  struct Entry {
    std::string peer;
    int socket = -1;  // -1 once its thread has closed it
    std::chrono::steady_clock::time_point admitted;
    bool answering = false;
    bool delivering = false;
    bool evicted = false;  // shut to make room; it ends on its own thread
    bool ended = false;    // its thread is done and may be joined
    std::thread thread;
  };
  void finish(Id id);
  // Shuts one connection to make room for `peer_ip`; false when no
  // connection may give way. Called with the lock held.
  bool make_room_for(const std::string& peer_ip, std::chrono::steady_clock::time_point now);
  mutable std::mutex mutex_;
  std::map<Id, Entry> open_;
  std::map<int, Id> by_socket_;  // sockets not yet closed
  std::vector<Id> ended_;
  Id next_id_ = 1;
  std::size_t evicted_ = 0;
  std::map<std::string, std::size_t> per_peer_;  // connections not evicted
};

// Connections shut to make room that have not ended yet; beyond this a full
// share refuses newcomers, so evictions cannot outrun the threads' ends.
inline constexpr std::size_t kMaxEvictedPending = 32;

}  // namespace norlet::local_share
