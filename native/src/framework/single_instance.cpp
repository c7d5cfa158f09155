/*
 * Lets one process per identifier hold a Unix socket. Setup first tries to connect: if someone
 * answers, it sends its arguments and working folder as one line of JSON, waits briefly for a
 * reply and exits the process. Otherwise it binds the socket and starts a thread that accepts
 * later launches and posts each one to the main thread for the callback. Teardown stops that
 * thread and removes the socket file.
 */
#include "framework/single_instance.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/folders.h"

namespace norlet::framework {
namespace {

constexpr std::size_t kMaxHandOff = 256 * 1024;

// The socket's address. A path past the address limit (a long runtime
// folder) is reached through a descriptor of its folder instead: the kernel
// resolves "/proc/self/fd/<n>/<name>" to the same file, with the folder's
// own permissions. `folder` keeps that descriptor for as long as the address is used.
bool make_address(const std::filesystem::path& path, sockaddr_un& addr, int& folder) {
  // The path must leave room for its terminating zero, hence >=. When the folder is opened, its
  // descriptor stays with the caller even if this returns false, and the caller closes it.
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  auto s = path.string();
  if (s.size() >= sizeof addr.sun_path) {
    folder = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    s = "/proc/self/fd/" + std::to_string(folder) + "/" + path.filename().string();
    if (s.size() >= sizeof addr.sun_path) return false;
  }
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return true;
}

// send may take only part of the data, so it repeats from where it stopped. MSG_NOSIGNAL turns a
// peer that has gone into an error return instead of a SIGPIPE that would end the process.
bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Shared by setup, the thread and teardown. An fd of -1 means nothing is listening.
struct Listener {
  int fd = -1;
  std::filesystem::path path;
  std::thread thread;
  std::atomic<bool> stopping{false};
};

// Handles one client at a time. An accept error other than EINTR ends the thread, which is also
// how teardown gets it to return.
void serve(App& app, Listener& l, const SecondInstanceCallback& callback) {
  while (!l.stopping) {
    int client = ::accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR) continue;
      return;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    // The socket folder is private already; the peer check keeps it so even if
    // the folder's mode is changed by someone else's tool.
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
      ::close(client);
      continue;
    }
    // Each recv waits two seconds at most, so a silent client cannot hold up later launches for
    // good.
    timeval tv{2, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string data;
    char buf[4096];
    // The size is checked before each read, so data can pass the limit by less than one buffer.
    while (data.size() < kMaxHandOff && data.find('\n') == std::string::npos) {
      ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      data.append(buf, static_cast<std::size_t>(n));
    }
    write_all(client, "ok\n");
    ::close(client);
    // Parsing without exceptions yields a discarded value for bad or cut-off text, and that launch
    // is skipped.
    Json msg = Json::parse(data.substr(0, data.find('\n')), nullptr, false);
    if (msg.is_discarded() || !msg.is_object()) continue;
    std::vector<std::string> args;
    if (msg.contains("args") && msg["args"].is_array()) {
      for (auto& a : msg["args"]) {
        if (a.is_string()) args.push_back(a.get<std::string>());
      }
    }
    std::string cwd = msg.value("cwd", std::string());
    // The task owns copies of the callback and the strings, since it may run after this loop has
    // moved on.
    app.post_main([&app, callback, args = std::move(args), cwd = std::move(cwd)]() mutable {
      callback(app, std::move(args), std::move(cwd));
    });
  }
}

}  // namespace

// Both launches must arrive at the same path to find each other, so it depends only on the
// identifier and the environment's folders. An empty XDG_RUNTIME_DIR counts as unset.
std::filesystem::path single_instance_socket_path(const std::string& identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::filesystem::path dir;
  if (runtime && *runtime) {
    dir = runtime;
  } else if (auto tmp = platform::private_temp_dir()) {
    dir = *tmp;
  } else {
    dir = "/tmp";
  }
  return dir / (identifier + ".instance.sock");
}

Plugin single_instance_plugin(SecondInstanceCallback callback, std::vector<std::string> argv) {
  auto listener = std::make_shared<Listener>();
  Plugin p;
  p.name = "single-instance";
  p.setup = [listener, callback, argv](App& app) -> std::expected<void, std::string> {
    auto path = single_instance_socket_path(app.config().identifier);
    sockaddr_un addr{};
    int folder = -1;
    // The folder's descriptor is needed only while the address is bound or reached.
    struct FolderGuard {
      int& fd;
      ~FolderGuard() {
        if (fd >= 0) ::close(fd);
      }
    } folder_guard{folder};
    if (!make_address(path, addr, folder)) return std::unexpected("socket path too long: " + path.string());

    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
    if (::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      std::error_code ec;
      auto cwd = std::filesystem::current_path(ec);
      Json msg = {{"args", argv}, {"cwd", ec ? std::string() : cwd.string()}};
      // The dump is a single line with newlines inside strings escaped, so the added one marks the
      // end for the reader. Invalid UTF-8 in an argument is replaced instead of throwing.
      std::string text = msg.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
      write_all(probe, text);
      char ack[8];
      // The wait for the reply is bounded and its result ignored: this process exits either way.
      timeval tv{2, 0};
      ::setsockopt(probe, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      (void)::recv(probe, ack, sizeof ack, 0);
      ::close(probe);
      // _exit skips the usual flushing of stdio buffers, so it is done here.
      std::fflush(nullptr);
      // The running instance has the launch now; nothing of this process runs on.
      ::_exit(0);
    }
    ::close(probe);

    // Nobody answers: a socket file left by a crashed run is ours to replace.
    struct stat st{};
    // lstat looks at the name itself, so a symbolic link is refused, like any other file that is
    // not this user's socket.
    if (::lstat(path.c_str(), &st) == 0) {
      if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) {
        return std::unexpected("refusing to replace " + path.string());
      }
      ::unlink(path.c_str());
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
    // bind creates the file with the umask applied: 0777 without 0177 leaves 0600. The umask
    // belongs to the whole process, so it is put back right after.
    mode_t old = ::umask(0177);
    int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (bound != 0 || ::listen(fd, 8) != 0) {
      // close may change errno, so it is saved first.
      int err = errno;
      ::close(fd);
      return std::unexpected("single instance socket " + path.string() + ": " + std::strerror(err));
    }
    // Filled in before the thread starts, which reads fd without a lock.
    listener->fd = fd;
    listener->path = path;
    listener->thread = std::thread([&app, listener, callback] {
      pthread_setname_np(pthread_self(), "single-instance");
      serve(app, *listener, callback);
    });
    return {};
  };
  p.teardown = [listener](App&) {
    if (listener->fd < 0) return;
    // The flag comes first, then the shutdown wakes a blocked accept. The descriptor is closed
    // only after the join, so its number cannot be reused while the thread still accepts on it.
    listener->stopping = true;
    ::shutdown(listener->fd, SHUT_RDWR);
    if (listener->thread.joinable()) listener->thread.join();
    ::close(listener->fd);
    ::unlink(listener->path.c_str());
    // Makes a second teardown return at once.
    listener->fd = -1;
  };
  return p;
}

}  // namespace norlet::framework
