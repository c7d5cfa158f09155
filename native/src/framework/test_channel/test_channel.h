#pragma once
// The loopback test channel: one JSON request per line, one JSON answer per
// line. Exists only when NORLET_TEST_CHANNEL=127.0.0.1:<port> asks for it.
//
//   {"op":"windows"}                         -> {"ok":true,"value":[{label,url,visible,x,y,width,height,
//                                               web_process, xid}...]}  web_process: pid, or null when unknown;
//                                               xid: the X window (0 before it is built)
//   {"op":"eval","label":L,"js":BODY}        BODY runs as an async function body in window L
//   {"op":"open","label":L,"url":PAGE}       opens a plain window; optional x, y, width, height and
//                                            data_directory (absolute: storage and process of its own)
//   {"op":"screenshot","label":L,"path":P}   writes a PNG of the window
//   {"op":"register_shortcut","modifiers":["ctrl",...],"key":K}  grabs a global shortcut natively
//   {"op":"shortcut_presses"}                -> presses of shortcuts registered through this channel
//
// Outside the pages (test_channel_rig.h):
//   {"op":"pick","answers":[A...]}           queues answers for the next file dialogs: a list of
//                                            paths (open), one path (save) or null (cancel)
//   {"op":"picked"}                          -> every dialog asked for: kind, title, filters,
//                                            default_name, start_dir, owner, answered, answer
//   {"op":"desktop"}                         -> the model's top-level windows, top first
//   {"op":"shell","action":A,...}            plays a scenario of the simulated shell; answers the
//                                            z-order before/after, created/destroyed/changed windows
//       show-desktop | foreground-app {rect,maximized,title,class} | close-app {handle} |
//       ime {rect,class,foreground} | tray-overflow {rect,class} | file-dialog {owner,rect,title} |
//       click {x,y,button} | key {vk,modifiers:["ctrl","shift","alt","win"]} |
//       desktop-icons {icons:[{name,rect}]} (replaces the icon view's icons)
//   {"op":"timer","id":N,"period_ms":P}      a model timer on a hidden probe window (0 kills it)
//   {"op":"clock","advance_ms":N}            advances the virtual clock (NORLET_TEST_CLOCK=virtual)
//                                            through every timer and loop deadline on the way;
//                                            -> {now_ms, unix_ms, steps, fired:[{id, at_ms}]}
#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/json.h"

namespace norlet::framework {

class App;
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
  Json popup_menu_op(App& app, const Json& request);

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
