/*
 * Serves line-by-line JSON requests on a loopback TCP socket and turns them into calls on the
 * running application. An acceptor thread starts a worker thread per connection; the worker cuts
 * the stream into lines and handle() picks the operation by its "op" text. Backend operations that
 * finish through a callback go through wait_backend and simulated-desktop operations through
 * on_rig; both hand the work to the main thread and block the worker until a result, a failure or
 * a timeout. mutex_ guards the client sockets, the worker list and the recorded shortcut presses,
 * which several threads share.
 */
#include "framework/test_channel/test_channel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>

#include "framework/app.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_desktop_services.h"
#include "framework/test_ops.h"
#include "framework/test_channel/test_channel_rig.h"

namespace norlet::framework {

namespace {

constexpr auto kOpTimeout = std::chrono::seconds(30);
// An advance stops at every timer and loop deadline on its way; a 10 ms timer
// allows an advance of 200 s.
constexpr int kMaxClockSteps = 20000;
// How long a woken polling loop may take to run its tick and sleep again.
constexpr int kTickBoundMs = 1000;

Json fail(const std::string& error) { return Json{{"ok", false}, {"error", error}}; }
Json done(Json value) { return Json{{"ok", true}, {"value", std::move(value)}}; }

std::string text_of(const Json& request, const char* key) {
  auto it = request.find(key);
  return it != request.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Runs an asynchronous backend operation on the main thread and waits for it,
// or until the channel stops: an operation that ended the loop (a page's
// quit_app) is never answered, and the channel's end waits for this worker.
Json wait_backend(App& app, const std::atomic<bool>& stopping, std::function<void(GtkBackend::Done)> start) {
  // The promise is shared because the callback can outlive this call: after a timeout a late
  // answer sets a value nobody reads instead of touching a stack frame that is gone.
  auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
  auto future = promise->get_future();
  if (!app.post_main([start, promise] {
        start([promise](bool ok, std::string text) { promise->set_value({ok, std::move(text)}); });
      })) {
    return fail("the program is shutting down");
  }
  auto deadline = std::chrono::steady_clock::now() + kOpTimeout;
  // Waiting in 50 ms slices lets the worker notice stopping_ soon, while the deadline still bounds
  // the whole wait to 30 s.
  while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (stopping) return fail("the program is ending");
    if (std::chrono::steady_clock::now() >= deadline) return fail("timed out");
  }
  auto [ok, text] = future.get();
  if (!ok) return fail(text);
  // Text that is empty or not JSON does not fail the request; it becomes a null value with ok set
  // to true.
  Json value = Json::parse(text, nullptr, false);
  return done(value.is_discarded() ? Json(nullptr) : value);
}

// Runs a rig op on the main thread: the rig is installed before the loop
// starts, so anything that runs there finds it.
template <class T>
std::expected<T, std::string> on_rig(App& app, std::function<std::expected<T, std::string>(TestRig&)> op) {
  // The operation is captured by value, since the main thread may reach it after the wait below
  // has timed out and this function has returned.
  auto result = app.run_on_main([&app, op]() -> std::expected<T, std::string> {
    auto rig = app.try_state<TestRig>();
    if (!rig) return std::unexpected("the simulated desktop is not installed");
    try {
      return op(*rig);
    } catch (const std::exception& e) {
      return std::unexpected(std::string("bad request: ") + e.what());
    }
  });
  if (result.wait_for(kOpTimeout) != std::future_status::ready) return std::unexpected("timed out");
  return result.get();
}

Json answer(std::expected<Json, std::string> result) { return result ? done(std::move(*result)) : fail(result.error()); }

// Moves the virtual clock to now + advance_ms in steps that stop at the nearest timer or loop
// deadline. From 1000 with advance_ms 250 and deadlines at 1100 and 1200, the stops are 1100, 1200
// and 1250, and "steps" is 3: the loop breaks with the counter at 2. Without advance_ms the target
// is the current time, so one step runs what is already due.
Json advance_clock(App& app, const Json& request) {
  std::uint64_t advance = 0;
  if (auto it = request.find("advance_ms"); it != request.end()) {
    // The parser marks a whole number without a sign as unsigned, so -5, 1.5 and "10" are all
    // refused here.
    if (!it->is_number_unsigned()) return fail("advance_ms must be a whole number of milliseconds");
    advance = it->get<std::uint64_t>();
  }
  auto clock = on_rig<std::shared_ptr<SteppedClock>>(app, [](TestRig& rig) -> std::expected<std::shared_ptr<SteppedClock>, std::string> {
    if (!rig.clock()) return std::unexpected("the program runs on the real clock: start it with NORLET_TEST_CLOCK=virtual");
    return rig.clock();
  });
  if (!clock) return fail(clock.error());
  std::uint64_t target = (*clock)->now_ms() + advance;
  int steps = 0;
  for (;; ++steps) {
    // Ends an advance that keeps stopping short of its target. The clock stays where the last step
    // left it.
    if (steps == kMaxClockSteps) return fail("the advance did not settle: a timer or loop wakes too often");
    auto step = on_rig<TestRig::Step>(app, [target](TestRig& rig) { return rig.step_clock(target); });
    if (!step) return fail(step.error());
    // Woken loops run their tick on their own threads; wait until they sleep again.
    if (!step->woken.empty()) (*clock)->wait_parked(step->woken, step->now, kTickBoundMs);
    if (step->now >= target) break;
  }
  return answer(on_rig<Json>(app, [target, steps, c = *clock](TestRig& rig) -> std::expected<Json, std::string> {
    (void)rig.step_clock(target);  // runs what the last ticks queued
    return Json{{"now_ms", c->now_ms()}, {"unix_ms", c->unix_ms()}, {"steps", steps + 1},
                {"fired", rig.take_fired()}};
  }));
}

}  // namespace

std::expected<std::unique_ptr<TestChannel>, std::string> TestChannel::start(GtkBackend& backend, const std::string& address) {
  auto colon = address.rfind(':');
  if (colon == std::string::npos) return std::unexpected("expected <loopback address>:<port>, got " + address);
  std::string host = address.substr(0, colon);
  int port = std::atoi(address.c_str() + colon + 1);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  // inet_pton takes numeric IPv4 text and resolves no names, so "localhost" is refused. Port 0 is
  // refused too, so the kernel never picks the port.
  if (port <= 0 || port > 65535 || inet_pton(AF_INET, host.c_str(), &sa.sin_addr) != 1) {
    return std::unexpected("expected <loopback address>:<port>, got " + address);
  }
  // Tests only: never reachable from another machine.
  if ((ntohl(sa.sin_addr.s_addr) >> 24) != 127) return std::unexpected("not a loopback address: " + host);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
  int one = 1;
  // Lets a restarted program bind the same port while connections of the previous run are still in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 8) != 0) {
    std::string error = std::strerror(errno);
    close(fd);
    return std::unexpected("cannot listen on " + address + ": " + error);
  }
  std::fprintf(stderr, "[test-channel] listening on %s\n", address.c_str());
  // The constructor is private, so std::make_unique could not reach it. From here on the channel
  // owns the descriptor and closes it in its destructor.
  return std::unique_ptr<TestChannel>(new TestChannel(backend, fd));
}

// The acceptor thread starts in the body and not in the initializer list because accept_loop uses
// mutex_, clients_ and workers_, which are declared after acceptor_ and would not be constructed
// yet.
TestChannel::TestChannel(GtkBackend& backend, int listen_fd) : backend_(backend), listen_fd_(listen_fd) {
  shortcut_listener_ = backend_.desktop_services().on_shortcut([this](const Accelerator& a, ShortcutState state) {
    std::lock_guard lock(mutex_);
    presses_.push_back(Json{{"key", a.key}, {"modifiers", a.modifiers}, {"pressed", state == ShortcutState::Pressed}});
  });
  acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters. stopping_ is set first so that threads whose calls fail see why; shutdown
// then wakes an accept4 that is blocked. The acceptor is joined before the workers are collected,
// so no new worker can be added to the list after it has been taken.
TestChannel::~TestChannel() {
  stopping_ = true;
  backend_.desktop_services().remove_listener(shortcut_listener_);
  shutdown(listen_fd_, SHUT_RDWR);
  close(listen_fd_);
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    for (int fd : clients_) shutdown(fd, SHUT_RDWR);
    // The threads are moved out and joined without the lock: serve() takes mutex_ as it ends, so
    // joining under the lock would deadlock.
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
}

void TestChannel::accept_loop() {
  while (!stopping_) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // accept4 reports EINVAL once the listening socket is shut down and EBADF once it is closed.
      // Other errors concern a single connection attempt or a signal, and the loop tries again.
      if (stopping_ || errno == EBADF || errno == EINVAL) return;
      continue;
    }
    std::lock_guard lock(mutex_);
    clients_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

// Runs on the connection's own worker thread. A read may bring part of a line or several lines, so
// the unfinished rest stays in buffer for the next read. Requests on one connection are handled
// one after another, so a client can match answers to its non-empty lines by position.
void TestChannel::serve(int fd) {
  std::string buffer;
  char chunk[4096];
  while (!stopping_) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    for (auto nl = buffer.find('\n'); nl != std::string::npos; nl = buffer.find('\n')) {
      std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      if (line.empty()) continue;
      Json request = Json::parse(line, nullptr, false);
      // A line that does not parse gives a discarded value, which is not an object; it gets an
      // error answer and the connection stays open.
      Json answer = request.is_object() ? handle(request) : fail("a request is one JSON object per line");
      // Without indentation the answer stays on one line, as line breaks inside strings are
      // escaped. The replace handler substitutes invalid UTF-8, for example from a window title,
      // where the default handler would throw.
      std::string out = answer.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
      for (std::size_t sent = 0; sent < out.size();) {
        // write may accept fewer bytes than asked, so the loop goes on from what was sent.
        ssize_t w = write(fd, out.data() + sent, out.size() - sent);
        if (w <= 0) break;
        sent += static_cast<std::size_t>(w);
      }
    }
  }
  // The descriptor leaves clients_ and is closed under one lock. Otherwise the destructor could
  // shut down a number that the system had already given to something else.
  std::lock_guard lock(mutex_);
  std::erase(clients_, fd);
  close(fd);
}

// The last popup menu as the user saw it; with "choose", that entry picked.
Json TestChannel::popup_menu_op(App& app, const Json& request) {
  auto& shell = static_cast<GtkDesktopServices&>(backend_.desktop_services());
  std::string choose = text_of(request, "choose");
  return app.run_on_main([&app, &shell, choose]() -> Json {
    if (!choose.empty()) {
      if (auto chosen = shell.choose_in_popup(choose); !chosen) return fail(chosen.error());
      return done(nullptr);
    }
    auto last = shell.last_popup();
    if (!last) return done(nullptr);
    // Stays empty when the popup has no owner or the owner is not one of the application's
    // windows.
    std::string owner;
    for (auto& w : app.windows())
      if (last->owner && w->hwnd() == *last->owner) owner = w->label();
    Json items = Json::array();
    for (const auto& item : last->menu.items) {
      if (is_separator(item)) items.push_back(Json{{"separator", true}});
      else items.push_back(Json{{"id", item.id}, {"text", item.text}, {"enabled", item.enabled}});
    }
    return done(Json{{"owner", owner}, {"open", last->open}, {"items", items}});
  }).get();
}

Json TestChannel::handle(const Json& request) {
  App& app = backend_.app();
  std::string op = text_of(request, "op");
  if (op == "windows") {
    return wait_backend(app, stopping_, [this, &app](GtkBackend::Done d) {
      backend_.web_process_ids([this, &app, d = std::move(d)](std::map<std::string, long> pids) {
        Json out = Json::array();
        for (auto& w : app.windows()) {
          auto r = w->outer_rect().value_or(platform::Rect{});
          std::string uri = backend_.view_uri(w->label());
          auto pid = pids.find(w->label());
          Json process = pid != pids.end() && pid->second > 0 ? Json(pid->second) : Json(nullptr);
          out.push_back(Json{{"label", w->label()}, {"url", uri.empty() ? w->url() : uri}, {"visible", w->is_visible()},
                             {"x", r.left}, {"y", r.top}, {"width", r.width()}, {"height", r.height()},
                             {"web_process", process}, {"xid", backend_.xid_of(w->label())}});
        }
        // The list travels as text because the callback carries a string; wait_backend parses it
        // back into JSON.
        d(true, out.dump());
      });
    });
  }
  if (op == "eval") {
    std::string label = text_of(request, "label");
    // The page writes the JSON text itself: a value handed across from the
    // web process comes back with its members reordered, and tests read
    // records whose key order is fixed.
    std::string js = "const value = await (async () => {\n" + text_of(request, "js") +
                     "\n})();\nreturn value === undefined ? undefined : JSON.stringify(value);";
    Json answer = wait_backend(app, stopping_, [this, label, js](GtkBackend::Done d) { backend_.eval_async(label, js, std::move(d)); });
    // The result is encoded twice: the page's own JSON text arrives as a JSON string, so an object
    // {"b":1} comes as "{\"b\":1}" and needs this second parse. A value that is not a string is
    // passed on as it is.
    if (answer["ok"] == true && answer["value"].is_string()) {
      Json value = Json::parse(answer["value"].get<std::string>(), nullptr, false);
      answer["value"] = value.is_discarded() ? Json(nullptr) : std::move(value);
    }
    return answer;
  }
  if (op == "screenshot") {
    std::string label = text_of(request, "label");
    std::string path = text_of(request, "path");
    // A relative path would resolve against this program's working folder, not the client's.
    if (path.empty() || path[0] != '/') return fail("path must be absolute");
    return wait_backend(app, stopping_, [this, label, path](GtkBackend::Done d) { backend_.screenshot(label, path, std::move(d)); });
  }
  if (op == "open") {
    WindowOptions o;
    o.label = text_of(request, "label");
    o.url = text_of(request, "url");
    o.title = o.label;
    // The optional numbers are taken when they are integers; with another type they are ignored
    // and the default of WindowOptions stays.
    if (auto it = request.find("width"); it != request.end() && it->is_number_integer()) o.width = it->get<int>();
    if (auto it = request.find("height"); it != request.end() && it->is_number_integer()) o.height = it->get<int>();
    if (auto it = request.find("x"); it != request.end() && it->is_number_integer()) o.x = it->get<int>();
    if (auto it = request.find("y"); it != request.end() && it->is_number_integer()) o.y = it->get<int>();
    if (auto dir = text_of(request, "data_directory"); !dir.empty()) {
      if (dir[0] != '/') return fail("data_directory must be absolute");
      o.data_directory = dir;
    }
    auto built = app.build_window(std::move(o));
    if (!built) return fail(built.error());
    return done(nullptr);
  }
  if (op == "register_shortcut") {
    Accelerator a;
    a.key = text_of(request, "key");
    // An unknown modifier returns before register_shortcut is called, so a bad request grabs
    // nothing.
    if (auto it = request.find("modifiers"); it != request.end() && it->is_array()) {
      for (auto& m : *it) {
        std::string name = m.is_string() ? m.get<std::string>() : "";
        if (name == "ctrl") a.modifiers |= kModCtrl;
        else if (name == "shift") a.modifiers |= kModShift;
        else if (name == "alt") a.modifiers |= kModAlt;
        else if (name == "super") a.modifiers |= kModSuper;
        else return fail("unknown modifier " + name);
      }
    }
    auto registered = backend_.desktop_services().register_shortcut(a);
    if (!registered) return fail(registered.error());
    return done(nullptr);
  }
  if (op == "shortcut_presses") {
    // Answers with the whole list since the channel started. Nothing clears it, so a test that
    // asks twice sees the earlier presses again.
    std::lock_guard lock(mutex_);
    return done(Json(presses_));
  }
  if (op == "menu") return popup_menu_op(app, request);
  if (op == "pick") return answer(on_rig<Json>(app, [request](TestRig& rig) { return rig.pick(request); }));
  if (op == "picked") return answer(on_rig<Json>(app, [](TestRig& rig) { return rig.picked(); }));
  if (op == "desktop") return answer(on_rig<Json>(app, [](TestRig& rig) { return rig.desktop(); }));
  if (op == "shell") return answer(on_rig<Json>(app, [request](TestRig& rig) { return rig.shell(request); }));
  if (op == "timer") return answer(on_rig<Json>(app, [request](TestRig& rig) { return rig.timer(request); }));
  if (op == "clock") return advance_clock(app, request);
  // Added operations are looked up last, so one that has the name of a built-in operation is not
  // reached.
  if (auto added = find_test_op(op)) return answer((*added)(app, request));
  return fail("unknown op " + op);
}

}  // namespace norlet::framework
