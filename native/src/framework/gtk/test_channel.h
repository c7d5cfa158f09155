#pragma once
// The loopback test channel: one JSON request per line, one JSON answer per
// line. Exists only when NORLET_TEST_CHANNEL=127.0.0.1:<port> asks for it.
//
//   {"op":"windows"}                         -> {"ok":true,"value":[{label,url,visible,x,y,width,height}...]}
//   {"op":"eval","label":L,"js":BODY}        BODY runs as an async function body in window L
//   {"op":"open","label":L,"url":PAGE}       opens a plain window
//   {"op":"screenshot","label":L,"path":P}   writes a PNG of the window
//   {"op":"register_shortcut","modifiers":["ctrl",...],"key":K}  grabs a global shortcut natively
//   {"op":"shortcut_presses"}                -> presses of shortcuts registered through this channel
#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/json.h"

namespace norlet::framework {

class GtkBackend;

class TestChannel {
 public:
  // `address` must be a loopback address with a port.
  static std::expected<std::unique_ptr<TestChannel>, std::string> start(GtkBackend& backend, const std::string& address);
  ~TestChannel();

 private:
  TestChannel(GtkBackend& backend, int listen_fd);
  void accept_loop();
  void serve(int fd);
  Json handle(const Json& request);

  GtkBackend& backend_;
  int listen_fd_;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<int> clients_;
  std::vector<std::thread> workers_;
  std::vector<Json> presses_;
  std::uint64_t shortcut_listener_ = 0;
};

}  // namespace norlet::framework
