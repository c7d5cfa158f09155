#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/json.h"
#include "platform/desktop.h"

namespace norlet::framework {

class App;
enum class WindowEventKind;

// The class name every framework window carries in the desktop model.
inline constexpr const char* kFrameworkWindowClass = "Chrome_WidgetWin_0";

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

struct WindowOptions {
  std::string label;
  std::string url;  // page path and query, relative to the program's origin
  std::string title;
  int width = 800, height = 600;
  std::optional<int> min_width, min_height;
  std::optional<int> max_width, max_height;
  std::optional<int> x, y;
  bool center = false;
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  std::optional<Rgba> background;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool focused = true;
  bool visible = true;
  std::vector<std::string> init_scripts;
  std::string browser_args;
  std::optional<std::string> data_directory;  // own web-view storage
};

// A web-view window found by label. Its state lives in the desktop model; the
// backend renders that state. Operations may be called from any thread.
class Window : public std::enable_shared_from_this<Window> {
 public:
  Window(App& app, WindowOptions options, platform::Hwnd hwnd, std::string token);

  const std::string& label() const { return options_.label; }
  std::string url() const;
  void set_url(std::string url);
  const WindowOptions& options() const { return options_; }
  platform::Hwnd hwnd() const { return hwnd_; }
  // Secret handed only to the top frame's bridge script; calls without it are dropped.
  const std::string& token() const { return token_; }
  bool closed() const { return closed_.load(); }

  bool show();
  bool hide();
  bool close();
  bool set_focus();
  bool minimize();
  bool unminimize();
  bool maximize();
  bool unmaximize();
  bool toggle_maximize();
  bool set_position(int x, int y);
  bool set_size(int width, int height);
  bool set_always_on_top(bool on);
  bool set_title(const std::string& title);
  // Size limits of a built window: resizable by the user, and the smallest
  // inner size (in physical pixels) the user can drag it to.
  struct SizeLimits {
    bool resizable = true;
    std::optional<int> min_width, min_height;
    bool operator==(const SizeLimits&) const = default;
  };
  bool set_resizable(bool resizable);
  bool set_min_size(int width, int height);
  SizeLimits size_limits() const;

  bool is_visible() const;
  bool is_minimized() const;
  bool is_maximized() const;
  bool is_focused() const;
  std::optional<platform::Rect> outer_rect() const;
  // The page's size in physical pixels, origin 0, 0. The backends lay the web
  // view over the whole window rectangle, so the sizing border that the
  // model's client rectangle leaves out of a resizable window is page too.
  std::optional<platform::Rect> inner_rect() const;

  // Runs script in the page; false when the window no longer takes scripts.
  bool eval(const std::string& js);
  // The initialization scripts the page gets at each load. Replacing one lets
  // a reload see new data: the slot is read again when the page loads.
  std::vector<std::string> init_scripts() const;
  void set_init_script(std::size_t index, std::string source);
  void emit(const std::string& event, const Json& payload);

  // Page-side listener bookkeeping (plugin:event|listen and unlisten).
  std::uint64_t page_listen(const std::string& event);
  void page_unlisten(std::uint64_t id);
  bool page_listens(const std::string& event) const;

  // Listeners of this window's own events, run on the main thread. Moves are
  // heard wherever they come from: a real configure or a move in the model.
  using EventListener = std::function<void(WindowEventKind, const Json& payload)>;
  std::uint64_t listen_events(EventListener listener);
  void unlisten_events(std::uint64_t id);
  // The framework calls this on the main thread.
  void notify_event(WindowEventKind kind, const Json& payload);

  void mark_closed() { closed_ = true; }

 private:
  App& app_;
  WindowOptions options_;
  platform::Hwnd hwnd_;
  std::string token_;
  std::atomic<bool> closed_{false};
  mutable std::mutex mutex_;
  std::string url_;
  std::vector<std::string> init_scripts_;
  SizeLimits limits_;
  std::uint64_t next_listen_ = 1;
  std::vector<std::pair<std::uint64_t, std::string>> page_listeners_;
  std::vector<std::pair<std::uint64_t, EventListener>> event_listeners_;
};

}  // namespace norlet::framework
