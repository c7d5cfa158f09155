/*
 * Assembles and runs the application: a Builder gathers the backend, plugins and hooks into an
 * App, and run() takes it through setup, Ready and the loop to Exit. Windows live in a map by
 * label; creating a view, dropping it and reporting model moves or focus all go through the main
 * loop. Window and exit events reach the single run callback through raise(), and that callback
 * can refuse a close or an exit. Separate mutexes guard windows and listeners, and neither is held
 * while handlers run, so handlers may call back into the App.
 */
#include "framework/app.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "framework/capability.h"
#include "framework/invoke_key.h"
#include "framework/startup_timeline.h"

namespace norlet::framework {

using namespace platform;

namespace {
// Assumed screen size for windows without a position, and for centring when no monitor is found.
constexpr int kDefaultScreenWidth = 1920;
constexpr int kDefaultScreenHeight = 1080;

// Prefers the monitor flagged primary, then the one containing the origin, then the first listed;
// nothing when there are no monitors.
std::optional<Rect> primary_monitor_rect(const Desktop& desktop) {
  auto all = desktop.monitors();
  for (const auto& m : all) {
    if (m.primary) return m.rect;
  }
  if (auto m = desktop.monitor_info(desktop.monitor_from_point({0, 0}, kMonitorDefaultToNull))) return m->rect;
  if (!all.empty()) return all.front().rect;
  return std::nullopt;
}

// Clamps to 2..8: hardware_concurrency() may return 0 when the count is unknown, which gives 2,
// while 32 cores give 8.
unsigned worker_count() {
  unsigned n = std::thread::hardware_concurrency();
  return n < 2 ? 2 : (n > 8 ? 8 : n);
}
}  // namespace

namespace {
// The model gave a framework window the focus: its own listeners hear it.
void window_focused_in_model(App& app, Hwnd hwnd) {
  // windows() returns a copy, so no lock is held here. The posted task owns the window and checks
  // closed() again, because it may close before the task runs.
  for (auto& w : app.windows()) {
    if (w->hwnd() != hwnd) continue;
    app.post_main([w] {
      if (!w->closed()) w->notify_event(WindowEventKind::Focused, Json::object());
    });
  }
}
}  // namespace

// Members initialise in their declared order, so backend_ must stay declared before loop_, which
// is made from it. The parameter of the same purpose is already moved from by then.
App::App(Context context, std::unique_ptr<Backend> backend, std::shared_ptr<StateRegistry> states,
         std::vector<Plugin> plugins, InvokeHandler invoke, PageLoadHook page_load, SetupFn setup)
    : context_(std::move(context)),
      backend_(std::move(backend)),
      loop_(backend_->make_loop()),
      states_(std::move(states)),
      plugins_(std::move(plugins)),
      invoke_(std::move(invoke)),
      page_load_(std::move(page_load)),
      setup_(std::move(setup)),
      runtime_(std::make_unique<Runtime>(worker_count(), worker_count())),
      invoke_key_(make_invoke_key()) {
  // Every framework window gets this class procedure, so its listeners hear
  // the moves the model makes, not only the ones a real display reports.
  desktop_.register_class({kFrameworkWindowClass, platform::make_wnd_proc([this](Hwnd h, Msg m, WParam w, LParam l) {
                             // Both messages still go on to the default procedure; listeners only
                             // observe them.
                             if (m == kWmMove) window_moved_in_model(h);
                             if (m == kWmSetFocus) window_focused_in_model(*this, h);
                             return desktop_.def_window_proc(h, m, w, l);
                           })});
  // Last, so the backend receives an App whose members all exist.
  backend_->attach(*this);
}

void App::window_moved_in_model(Hwnd hwnd) {
  std::shared_ptr<Window> moved;
  for (auto& w : windows()) {
    if (w->hwnd() == hwnd) moved = w;
  }
  // The position is read now, not in the posted task, so several quick moves each report their own
  // place.
  auto rect = desktop_.window_rect(hwnd);
  if (!moved || !rect) return;
  Json where{{"x", rect->left}, {"y", rect->top}};
  post_main([moved, where] {
    if (!moved->closed()) moved->notify_event(WindowEventKind::Moved, where);
  });
}

// Plugins are torn down in registration order while every member still exists. After run() the
// runtime has been stopped once already, so this stop() can be the second.
App::~App() {
  for (auto& p : plugins_) {
    if (p.teardown) p.teardown(*this);
  }
  runtime_->stop();
}

// ---- windows -------------------------------------------------------------

std::expected<std::shared_ptr<Window>, std::string> App::build_window(WindowOptions o) {
  if (o.label.empty()) return std::unexpected("window label must not be empty");
  {
    // An early refusal that avoids creating a native window for a taken label. The lock is
    // released before the desktop call, so this check alone does not reserve the label.
    std::lock_guard lock(windows_mutex_);
    if (windows_.count(o.label)) return std::unexpected("a window with label `" + o.label + "` already exists");
  }
  CreateParams p;
  p.class_name = kFrameworkWindowClass;
  p.title = o.title;
  p.style = o.decorations ? (kWsCaption | kWsSysMenu) : kWsPopup;
  if (o.resizable) p.style |= kWsThickFrame;
  if (o.minimizable) p.style |= kWsMinimizeBox;
  if (o.maximizable) p.style |= kWsMaximizeBox;
  if (o.always_on_top) p.ex_style |= kWsExTopmost;
  if (o.skip_taskbar) p.ex_style |= kWsExToolWindow;
  if (o.transparent) p.ex_style |= kWsExLayered;
  // Without a position, an 800 x 600 window lands at (1920 - 800) / 2 = 560 and (1080 - 600) / 2 =
  // 240.
  int x = o.x.value_or((kDefaultScreenWidth - o.width) / 2);
  int y = o.y.value_or((kDefaultScreenHeight - o.height) / 2);
  if (o.center) {
    // Centred on the primary monitor, wherever that lies and however big it is.
    Rect screen{0, 0, kDefaultScreenWidth, kDefaultScreenHeight};
    if (auto m = primary_monitor_rect(desktop_)) screen = *m;
    // Replaces any given x and y. The monitor's own offset counts: with left 1920 and width 1920,
    // an 800 wide window starts at 1920 + 560 = 2480.
    x = screen.left + (screen.width() - o.width) / 2;
    y = screen.top + (screen.height() - o.height) / 2;
  }
  p.rect = {x, y, x + o.width, y + o.height};
  p.thread_id = main_thread_id_.load();  // 0 before the loop runs: the calling thread
  Hwnd hwnd = desktop_.create_window(p);
  auto window = std::make_shared<Window>(*this, o, hwnd, make_token());
  {
    std::lock_guard lock(windows_mutex_);
    // This insert decides between two threads building the same label: both may pass the early
    // check, but the loser destroys its own native window and reports the duplicate.
    if (!windows_.emplace(o.label, window).second) {
      desktop_.destroy_window(hwnd);
      return std::unexpected("a window with label `" + o.label + "` already exists");
    }
  }
  auto created = run_on_main([this, window] { backend_->create_view(*window); });
  if (created.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    return std::unexpected("window `" + o.label + "` could not be created on the main thread");
  }
  try {
    // get() rethrows an exception carried over from creating the view, which turns it into the
    // error text below.
    created.get();
  } catch (const std::exception& e) {
    // A window without its view is no window: the next build must not find it.
    {
      std::lock_guard lock(windows_mutex_);
      windows_.erase(o.label);
    }
    // Marked closed first, so move and focus tasks already posted for this window stay silent.
    window->mark_closed();
    desktop_.destroy_window(hwnd);
    return std::unexpected("window `" + o.label + "` could not be created: " + e.what());
  }
  if (o.always_on_bottom) desktop_.set_window_pos(hwnd, kHwndBottom, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate);
  if (o.visible) window->show();
  // Showing the window may have brought it to the foreground. A window that asked for no focus
  // gives that up, leaving no foreground window rather than restoring the previous one.
  if (o.visible && !o.focused && desktop_.foreground() == hwnd) desktop_.set_foreground(0);
  return window;
}

// Null for an unknown label. The returned pointer keeps the Window object alive even after it
// leaves the map.
std::shared_ptr<Window> App::window(const std::string& label) const {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

// A snapshot in label order. Callers walk it without the lock, so windows can be opened or closed
// meanwhile, and an entry may already be closed when it is reached.
std::vector<std::shared_ptr<Window>> App::windows() const {
  std::lock_guard lock(windows_mutex_);
  std::vector<std::shared_ptr<Window>> out;
  for (auto& [label, w] : windows_) out.push_back(w);
  return out;
}

// Removes the window from the map at once, then finishes on the main loop: view first, then the
// window's listeners, then the run callback, then the question of exiting.
void App::destroy_window(Window& window) {
  std::shared_ptr<Window> keep;
  bool last = false;
  {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(window.label());
    // Comparing the object as well as the label makes a second call harmless and protects a newer
    // window that has taken over the same label.
    if (it == windows_.end() || it->second.get() != &window) return;
    // The map may hold the last reference, so this copy keeps the window alive through the posted
    // task.
    keep = it->second;
    windows_.erase(it);
    last = windows_.empty();
  }
  keep->mark_closed();
  desktop_.destroy_window(keep->hwnd());
  post_main([this, keep, last] {
    backend_->destroy_view(*keep);
    keep->notify_event(WindowEventKind::Destroyed, nullptr);
    RunEvent destroyed;
    destroyed.kind = RunEvent::Kind::Window;
    destroyed.window_label = keep->label();
    destroyed.window_event = WindowEventKind::Destroyed;
    raise(destroyed);
    // Once an exit is accepted, exiting_ stops further requests. If the callback prevents this
    // one, the loop keeps running without windows.
    if (last && !exiting_) {
      // The framework asks by itself, without a code, when the last window goes.
      RunEvent request;
      request.kind = RunEvent::Kind::ExitRequested;
      raise(request);
      if (!request.prevented) {
        exiting_ = true;
        loop_->quit(0);
      }
    }
  });
}

void App::window_event(Window& window, WindowEventKind kind) {
  // Only focus changes reach the window's own listeners from here; other kinds go to the run
  // callback alone.
  if (kind == WindowEventKind::Focused || kind == WindowEventKind::Blurred) window.notify_event(kind, Json::object());
  RunEvent event;
  event.kind = RunEvent::Kind::Window;
  event.window_label = window.label();
  event.window_event = kind;
  raise(event);
}

void App::window_close_requested(Window& window) {
  RunEvent event;
  event.kind = RunEvent::Kind::Window;
  event.window_label = window.label();
  event.window_event = WindowEventKind::CloseRequested;
  // The window's listeners hear the request first, but only the run callback can keep the window
  // open, by calling prevent_exit() on the event.
  window.notify_event(WindowEventKind::CloseRequested, nullptr);
  raise(event);
  if (!event.prevented) window.close();
}

void App::page_loaded(Window& window, PageLoadPhase phase) {
  if (page_load_) page_load_(*this, window, phase);
}

// ---- events --------------------------------------------------------------

void App::emit(const std::string& event, const Json& payload) {
  std::vector<EventHandler> handlers;
  {
    // Copying the handlers lets them call listen, unlisten or emit without locking this mutex
    // twice. Removing once-listeners under the same lock means two simultaneous emits cannot both
    // run one.
    std::lock_guard lock(listeners_mutex_);
    for (auto& l : listeners_) {
      if (l.event == event) handlers.push_back(l.handler);
    }
    std::erase_if(listeners_, [&](const Listener& l) { return l.once && l.event == event; });
  }
  for (auto& h : handlers) h(event, payload);
  for (auto& w : windows()) w->emit(event, payload);
}

void App::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  // Native listeners are not called, and an unknown label drops the event silently.
  if (auto w = window(label)) w->emit(event, payload);
}

std::uint64_t App::listen(const std::string& event, EventHandler handler) {
  std::lock_guard lock(listeners_mutex_);
  // Ids start at 1 and are shared with once(), so unlisten() works for both kinds.
  auto id = next_listener_++;
  listeners_.push_back({id, event, std::move(handler), false});
  return id;
}

std::uint64_t App::once(const std::string& event, EventHandler handler) {
  std::lock_guard lock(listeners_mutex_);
  auto id = next_listener_++;
  listeners_.push_back({id, event, std::move(handler), true});
  return id;
}

// An unknown id is ignored. A handler that emit() has already copied still runs for that event.
void App::unlisten(std::uint64_t id) {
  std::lock_guard lock(listeners_mutex_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id; });
}

// ---- run and exit --------------------------------------------------------

void App::raise(RunEvent& event) {
  // The event goes by reference so that the caller can read `prevented` afterwards. Events raised
  // before run() stores the callback go nowhere.
  if (on_run_event_) on_run_event_(*this, event);
}

bool App::request_exit(int code) {
  // True means only that the request was queued; the callback may still refuse it. After an
  // accepted exit later requests are dropped, so the first code stands.
  return loop_->post([this, code] {
    if (exiting_) return;
    RunEvent request;
    request.kind = RunEvent::Kind::ExitRequested;
    request.exit_code = code;
    raise(request);
    if (!request.prevented) {
      exiting_ = true;
      loop_->quit(code);
    }
  });
}

int App::run(RunCallback on_run_event) {
  // Stored before the loop starts, so that Ready and events raised during setup reach it.
  on_run_event_ = std::move(on_run_event);
  int code = loop_->run([this] {
    start_model_pump();
    RunEvent ready;
    ready.kind = RunEvent::Kind::Ready;
    if (setup_) {
      // Setup finishes before Ready is raised. A failure aborts the process, so run() does not
      // return and no Exit event follows.
      if (auto done = setup_(*this); !done) {
        // The report's form is fixed, so it carries no tag.
        std::fprintf(stderr, "Failed to setup app: %s\n", done.error().c_str());
        std::abort();
      }
      note_startup_stage("setup step done");
    }
    raise(ready);
  });
  RunEvent exit;
  exit.kind = RunEvent::Kind::Exit;
  exit.exit_code = code;
  // Raised before the runtime stops, so the callback can still use it. Preventing has no effect
  // here, as the loop has already ended.
  raise(exit);
  runtime_->stop();
  return code;
}

// ---- builder -------------------------------------------------------------

Builder::Builder() : states_(std::make_shared<StateRegistry>()) {}

Builder& Builder::backend(std::unique_ptr<Backend> backend) {
  backend_ = std::move(backend);
  return *this;
}
Builder& Builder::plugin(Plugin plugin) {
  // Page commands address a plugin by its name, so a duplicate would be ambiguous; it ends the
  // process during assembly.
  for (const auto& p : plugins_) {
    if (p.name == plugin.name) {
      std::fprintf(stderr, "[framework] plugin registered twice: %s\n", plugin.name.c_str());
      std::abort();
    }
  }
  plugins_.push_back(std::move(plugin));
  return *this;
}
Builder& Builder::on_page_load(PageLoadHook hook) {
  page_load_ = std::move(hook);
  return *this;
}
Builder& Builder::setup(SetupFn fn) {
  setup_ = std::move(fn);
  return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}

std::expected<std::unique_ptr<App>, std::string> Builder::build(Context context) {
  if (!backend_) return std::unexpected("no display backend");
  // The backend and hooks are moved out, so another build() needs a new backend or fails the check
  // above. The state registry is shared with the builder, not copied.
  auto app = std::make_unique<App>(std::move(context), std::move(backend_), states_, plugins_,
                                   std::move(invoke_), std::move(page_load_), std::move(setup_));
  for (const auto& p : app->plugins()) {
    if (!p.setup) continue;
    if (auto done = p.setup(*app); !done) {
      // Returning destroys the App, which runs the teardown of every plugin, including those whose
      // setup failed or was not reached. A teardown must cope with that.
      return std::unexpected("plugin " + p.name + ": " + done.error());
    }
  }
  return app;
}

}  // namespace norlet::framework
