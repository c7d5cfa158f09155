/*
 * Keeps a fixed set of TCP connections to one loopback port going from a single background thread.
 * The constructor fills the peer list and starts the thread, which then loops: reopen peers that
 * are due, send due bytes, poll, read answers. Callers share only atomics with it; the peers
 * belong to the thread until the destructor has joined it.
 */
#pragma once
// Hostile peers for the share benchmark: connections that send nothing and
// connections that send a request one byte a second, held open from a few
// loopback addresses. A connection the server closes is opened again a second
// later, as a patient attacker would.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace norlet::bench {

class HostileLoad {
 public:
  // sources must not be empty, as the index is taken modulo its size: 1000 slow and 1000 idle
  // peers over four addresses give each address 500. The thread starts last because it uses peers_
  // without a lock.
  HostileLoad(int port, std::vector<std::string> sources, int slow, int idle)
      : port_(port), sources_(std::move(sources)) {
    for (int i = 0; i < slow + idle; ++i) peers_.push_back({-1, i < slow, sources_[i % sources_.size()], {}, 0});
    thread_ = std::thread([this] { run(); });
  }
  // The join comes before the closes because the thread uses the same sockets; it sees stop_ once
  // its current pass, with a poll of up to 100 ms, ends.
  ~HostileLoad() {
    stop_ = true;
    thread_.join();
    for (auto& p : peers_)
      if (p.socket >= 0) ::close(p.socket);
  }
  // Connections open right now, and answers (503s) seen so far.
  int open() const { return open_.load(); }
  int refused() const { return refused_.load(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Peer {
    int socket;
    bool slow;
    std::string source;
    Clock::time_point next;  // reopen or next byte
    int sent;
  };

  void connect_peer(Peer& p) {
    p.socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (p.socket < 0) return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, p.source.c_str(), &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(p.socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
    // EINPROGRESS only means the connect is still under way; a later failure shows up through
    // poll.
    if (::connect(p.socket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
      ::close(p.socket);
      p.socket = -1;
      return;
    }
    p.sent = 0;
    p.next = Clock::now() + std::chrono::seconds(1);
  }

  void run() {
    static const std::string kRequest = "GET /s/0 HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    for (auto& p : peers_) connect_peer(p);
    char buf[4096];
    while (!stop_) {
      auto now = Clock::now();
      std::vector<pollfd> fds;
      std::vector<Peer*> who;
      int open = 0;
      for (auto& p : peers_) {
        if (p.socket < 0) {
          if (now >= p.next) connect_peer(p);
          continue;
        }
        ++open;
        if (p.slow && now >= p.next) {
          // The fixed text is 36 bytes, so from the 37th on each byte is an 'a': the X-Slow value
          // keeps growing and the blank line that ends the headers is never sent.
          char c = p.sent < static_cast<int>(kRequest.size()) ? kRequest[p.sent] : 'a';
          // sent moves only when the byte was accepted, so a refused one is tried again a second
          // later.
          if (::send(p.socket, &c, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) ++p.sent;
          p.next = now + std::chrono::seconds(1);
        }
        fds.push_back({p.socket, POLLIN, 0});
        // who matches fds index by index; the pointers stay valid because peers_ is not resized
        // after the constructor.
        who.push_back(&p);
      }
      open_ = open;
      ::poll(fds.data(), fds.size(), 100);
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        auto n = ::recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0 && std::string_view(buf, static_cast<std::size_t>(n)).starts_with("HTTP/1.1 503")) ++refused_;
        if (n > 0) continue;
        // Nothing to read yet keeps the peer; a connection closed by the server (n is 0) or
        // another error falls through to the close and the one-second wait.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        ::close(who[i]->socket);
        who[i]->socket = -1;
        who[i]->next = Clock::now() + std::chrono::seconds(1);
      }
    }
  }

  int port_;
  std::vector<std::string> sources_;
  std::vector<Peer> peers_;
  std::atomic<bool> stop_{false};
  std::atomic<int> open_{0};
  std::atomic<int> refused_{0};
  std::thread thread_;
};

}  // namespace norlet::bench
