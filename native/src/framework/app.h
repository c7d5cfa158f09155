#pragma once
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <asio/steady_timer.hpp>

#include "framework/backend.h"
#include "framework/call.h"
#include "framework/context.h"
#include "framework/main_loop.h"
#include "framework/runtime.h"
#include "framework/state_registry.h"
#include "framework/window.h"
#include "platform/desktop.h"

namespace norlet::framework {

// The program's own origin. Pages from anywhere else never get the bridge.
inline constexpr const char* kAppOrigin = "norlet://localhost";

enum class WindowEventKind { Moved, Resized, Focused, Blurred, CloseRequested, Destroyed };

struct RunEvent {
  enum class Kind { Ready, Window, ExitRequested, Exit } kind = Kind::Ready;
  std::optional<int> exit_code;  // set on exit requests made by the program or a plugin
  std::string window_label;
  WindowEventKind window_event = WindowEventKind::Moved;
  void prevent_exit() { prevented = true; }
  bool prevented = false;
};

enum class PageLoadPhase { Started, Finished };

class App;
using RunCallback = std::function<void(App&, RunEvent&)>;
using InvokeHandler = std::function<bool(App&, Call)>;
using PageLoadHook = std::function<void(App&, Window&, PageLoadPhase)>;
using SetupFn = std::function<std::expected<void, std::string>(App&)>;
using EventHandler = std::function<void(const std::string& event, const Json& payload)>;

// A framework plugin: set up while the application is built, answers the page
// commands "plugin:<name>|<command>" and may add a page script.
struct Plugin {
  std::string name;
  std::function<std::expected<void, std::string>(App&)> setup;
  // Handles one granted command; false means the plugin has no such command.
  std::function<bool(App&, const std::string& command, Call& call)> command;
  std::string page_script;
  // Runs when the application is destroyed (threads the plugin started end here).
  std::function<void(App&)> teardown;
};

class App {
 public:
  App(Context context, std::unique_ptr<Backend> backend, std::shared_ptr<StateRegistry> states,
      std::vector<Plugin> plugins, InvokeHandler invoke, PageLoadHook page_load, SetupFn setup);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const Context& context() const { return context_; }
  const Config& config() const { return context_.config; }
  const PackageInfo& package_info() const { return context_.package; }
  const std::vector<Plugin>& plugins() const { return plugins_; }

  template <class T> std::shared_ptr<T> try_state() const { return states_->try_get<T>(); }
  template <class T> std::shared_ptr<T> state() const { return states_->get<T>(); }
  StateRegistry& states() { return *states_; }

  platform::Desktop& desktop() { return desktop_; }
  Backend& backend() { return *backend_; }
  MainLoop& loop() { return *loop_; }
  Runtime& runtime() { return *runtime_; }
  const std::string& invoke_key() const { return invoke_key_; }

  // Windows by label.
  std::expected<std::shared_ptr<Window>, std::string> build_window(WindowOptions options);
  std::shared_ptr<Window> window(const std::string& label) const;
  std::vector<std::shared_ptr<Window>> windows() const;

  // Events to every window (and native listeners), or to one label.
  void emit(const std::string& event, const Json& payload);
  void emit_to(const std::string& label, const std::string& event, const Json& payload);
  std::uint64_t listen(const std::string& event, EventHandler handler);
  std::uint64_t once(const std::string& event, EventHandler handler);
  void unlisten(std::uint64_t id);

  bool post_main(std::function<void()> fn) { return loop_->post(std::move(fn)); }
  template <class F> auto run_on_main(F fn) { return framework::run_on_main(*loop_, std::move(fn)); }

  // Asks the loop to end with a code; false when the request cannot be handed over.
  bool request_exit(int code);

  // Runs the event loop; returns the exit code.
  int run(RunCallback on_run_event);

  // Backends call these.
  // `attached`: the bytes sent beside the message, one after another in the
  // order and lengths its "byteArgs" list ([[key, length], ...]) gives.
  void handle_page_message(Window& window, std::string_view origin, const std::string& message,
                           std::function<void(Answer)> reply, std::optional<std::string> attached = std::nullopt);
  void page_loaded(Window& window, PageLoadPhase phase);
  void window_event(Window& window, WindowEventKind kind);
  void window_close_requested(Window& window);
  void destroy_window(Window& window);

  // The dispatcher as the bridge reaches it (tests call it directly too).
  void dispatch(Call call);

  // The desktop model's thread id of the main thread: framework windows, their
  // timers and their posted messages belong to it.
  std::uint32_t main_thread_id() const { return main_thread_id_.load(); }

 private:
  void raise(RunEvent& event);
  // The model moved a framework window: its own listeners hear it on the main thread.
  void window_moved_in_model(platform::Hwnd hwnd);
  void start_model_pump();
  void pump_model();
  void arm_timer_wakeup();
  void handle_plugin_call(Call& call);
  bool builtin_command(const std::string& module, const std::string& command, Call& call);

  Context context_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<MainLoop> loop_;
  std::shared_ptr<StateRegistry> states_;
  std::vector<Plugin> plugins_;
  InvokeHandler invoke_;
  PageLoadHook page_load_;
  SetupFn setup_;
  RunCallback on_run_event_;
  platform::Desktop desktop_;
  std::unique_ptr<Runtime> runtime_;
  std::string invoke_key_;

  mutable std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<Window>> windows_;

  struct Listener {
    std::uint64_t id;
    std::string event;
    EventHandler handler;
    bool once;
  };
  mutable std::mutex listeners_mutex_;
  std::vector<Listener> listeners_;
  std::uint64_t next_listener_ = 1;
  std::atomic<bool> exiting_{false};
  std::atomic<std::uint32_t> main_thread_id_{0};
  std::atomic<bool> pump_posted_{false};
  std::shared_ptr<asio::steady_timer> wakeup_timer_;
  std::optional<std::uint64_t> wakeup_due_;  // main thread only
  std::shared_ptr<std::function<void()>> on_clock_advance_;
};

class Builder {
 public:
  Builder();
  Builder& backend(std::unique_ptr<Backend> backend);
  Builder& plugin(Plugin plugin);
  template <class T> Builder& manage(std::shared_ptr<T> value) {
    states_->manage<T>(std::move(value));
    return *this;
  }
  Builder& on_page_load(PageLoadHook hook);
  Builder& setup(SetupFn fn);
  Builder& invoke_handler(InvokeHandler handler);
  // Sets up the plugins (a second process ends inside the single-instance one).
  std::expected<std::unique_ptr<App>, std::string> build(Context context);

 private:
  std::unique_ptr<Backend> backend_;
  std::vector<Plugin> plugins_;
  std::shared_ptr<StateRegistry> states_;
  PageLoadHook page_load_;
  SetupFn setup_;
  InvokeHandler invoke_;
};

}  // namespace norlet::framework
