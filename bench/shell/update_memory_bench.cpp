// The updater's download against a loopback host that offers far more than
// the package bound: one announcing 8 GiB, one announcing no length and
// sending until it is cut. Prints how the process's resident memory grew, what
// the updater said and how many bytes the host got out.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "shell/updater.h"

namespace {

// "VmRSS" or "VmHWM" of this process, in KiB.
long status_kib(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// One connection: the head, then bytes as fast as they are taken, up to `limit`.
class OfferingHost {
 public:
  OfferingHost(std::string head, std::uint64_t limit) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    ::listen(fd_, 4);
    socklen_t len = sizeof sin;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sin), &len);
    port_ = ntohs(sin.sin_port);
    thread_ = std::thread([this, head = std::move(head), limit] {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) return;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      char buf[4096];
      (void)!::recv(c, buf, sizeof buf, 0);
      (void)!::send(c, head.data(), head.size(), MSG_NOSIGNAL);
      std::string chunk(1 << 20, 'x');
      while (sent_ < limit) {
        auto n = ::send(c, chunk.data(), std::min<std::uint64_t>(chunk.size(), limit - sent_), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent_ += static_cast<std::uint64_t>(n);
      }
      ::close(c);
    });
  }
  ~OfferingHost() {
    thread_.join();
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/pkg/setup.exe"; }
  std::uint64_t sent() const { return sent_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<std::uint64_t> sent_{0};
  std::thread thread_;
};

void run(const char* name, const std::string& head) {
  constexpr std::uint64_t kOffer = 8ull << 30;
  long rss_before = status_kib("VmRSS");
  std::string error;
  double seconds = 0;
  std::uint64_t sent = 0;
  {
    OfferingHost host(head, kOffer);
    norlet::shell::UpdaterSettings settings;
    settings.endpoints = {"http://127.0.0.1/unused"};
    norlet::shell::Updater updater(settings, "1.2.20");
    norlet::shell::Release release;
    release.url = host.url();
    auto start = std::chrono::steady_clock::now();
    auto got = updater.download(release, {});
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    error = got ? "accepted (wrong)" : got.error();
    sent = host.sent();
  }
  std::printf("%s: %s after %.2f s; host sent %.1f MiB; RSS %ld -> %ld KiB, peak (VmHWM) %ld KiB\n", name,
              error.c_str(), seconds, static_cast<double>(sent) / (1 << 20), rss_before, status_kib("VmRSS"),
              status_kib("VmHWM"));
}

}  // namespace

int main() {
  std::printf("package bound %llu MiB\n", static_cast<unsigned long long>(norlet::shell::kMaxPackageBytes >> 20));
  // First, as the peak (VmHWM) only grows: the announced length is refused at the head.
  run("8 GiB announced", "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 8589934592\r\n\r\n");
  run("no length", "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
  return 0;
}
