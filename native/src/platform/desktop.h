#pragma once
// In-process model of the desktop window manager. Window handles, classes,
// styles, a z-order list with a topmost band, show states and properties.
// Framework windows are model windows; real backends render the model's state.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace norlet::platform {

using Hwnd = std::uint64_t;  // 0 is the null handle

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// Pseudo-handles for set_window_pos's insert-after argument.
inline constexpr Hwnd kHwndTop = 0;
inline constexpr Hwnd kHwndBottom = 1;
inline constexpr Hwnd kHwndTopmost = static_cast<Hwnd>(-1);
inline constexpr Hwnd kHwndNoTopmost = static_cast<Hwnd>(-2);

// set_window_pos flags.
inline constexpr std::uint32_t kSwpNoSize = 0x0001;
inline constexpr std::uint32_t kSwpNoMove = 0x0002;
inline constexpr std::uint32_t kSwpNoZOrder = 0x0004;
inline constexpr std::uint32_t kSwpNoRedraw = 0x0008;
inline constexpr std::uint32_t kSwpNoActivate = 0x0010;
inline constexpr std::uint32_t kSwpFrameChanged = 0x0020;
inline constexpr std::uint32_t kSwpShowWindow = 0x0040;
inline constexpr std::uint32_t kSwpHideWindow = 0x0080;
inline constexpr std::uint32_t kSwpNoOwnerZOrder = 0x0200;
inline constexpr std::uint32_t kSwpNoSendChanging = 0x0400;
inline constexpr std::uint32_t kSwpAsyncWindowPos = 0x4000;

// show_window commands.
inline constexpr int kSwHide = 0;
inline constexpr int kSwShowNormal = 1;
inline constexpr int kSwShowMinimized = 2;
inline constexpr int kSwShowMaximized = 3;
inline constexpr int kSwShowNoActivate = 4;
inline constexpr int kSwShow = 5;
inline constexpr int kSwMinimize = 6;
inline constexpr int kSwShowMinNoActive = 7;
inline constexpr int kSwShowNa = 8;
inline constexpr int kSwRestore = 9;

// Style bits.
inline constexpr std::uint32_t kWsVisible = 0x10000000;
inline constexpr std::uint32_t kWsMinimize = 0x20000000;
inline constexpr std::uint32_t kWsMaximize = 0x01000000;
inline constexpr std::uint32_t kWsChild = 0x40000000;
inline constexpr std::uint32_t kWsPopup = 0x80000000;
inline constexpr std::uint32_t kWsCaption = 0x00C00000;
inline constexpr std::uint32_t kWsSysMenu = 0x00080000;
inline constexpr std::uint32_t kWsThickFrame = 0x00040000;
inline constexpr std::uint32_t kWsMinimizeBox = 0x00020000;
inline constexpr std::uint32_t kWsMaximizeBox = 0x00010000;
inline constexpr std::uint32_t kWsExTopmost = 0x00000008;
inline constexpr std::uint32_t kWsExToolWindow = 0x00000080;
inline constexpr std::uint32_t kWsExLayered = 0x00080000;
inline constexpr std::uint32_t kWsExNoActivate = 0x08000000;
inline constexpr std::uint32_t kWsExAppWindow = 0x00040000;

struct CreateParams {
  std::string class_name;
  std::string title;
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  Rect rect{};
  Hwnd owner = 0;
  Hwnd parent = 0;
  std::uint32_t process_id = 0;  // 0: this process
  std::uint32_t thread_id = 0;
};

struct WindowState {
  Hwnd hwnd = 0;
  std::string class_name;
  std::string title;
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  Rect rect{};
  Hwnd owner = 0;
  Hwnd parent = 0;
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;
  bool cloaked = false;
  std::map<std::string, std::intptr_t> props;
};

// Observer of state changes, used by backends to render the model.
using DesktopObserver = std::function<void(Hwnd)>;

class Desktop {
 public:
  Desktop();
  std::uint32_t own_process_id() const { return own_pid_; }

  Hwnd create_window(const CreateParams& params);
  bool destroy_window(Hwnd hwnd);
  bool is_window(Hwnd hwnd) const;
  std::optional<WindowState> state(Hwnd hwnd) const;

  bool show_window(Hwnd hwnd, int cmd);
  bool set_window_pos(Hwnd hwnd, Hwnd insert_after, int x, int y, int cx, int cy, std::uint32_t flags);
  bool is_visible(Hwnd hwnd) const;
  bool is_iconic(Hwnd hwnd) const;
  bool is_zoomed(Hwnd hwnd) const;
  std::optional<Rect> window_rect(Hwnd hwnd) const;
  bool set_title(Hwnd hwnd, const std::string& title);

  std::uint32_t style(Hwnd hwnd) const;
  std::uint32_t ex_style(Hwnd hwnd) const;
  bool set_style(Hwnd hwnd, std::uint32_t style);
  bool set_ex_style(Hwnd hwnd, std::uint32_t ex_style);

  bool set_prop(Hwnd hwnd, const std::string& name, std::intptr_t value);
  std::optional<std::intptr_t> get_prop(Hwnd hwnd, const std::string& name) const;
  bool remove_prop(Hwnd hwnd, const std::string& name);

  // Top-level windows, top of the z-order first.
  std::vector<Hwnd> z_order() const;
  Hwnd foreground() const;
  bool set_foreground(Hwnd hwnd);

  void set_observer(DesktopObserver observer);

 private:
  struct Entry {
    WindowState s;
  };
  Entry* find(Hwnd hwnd);
  const Entry* find(Hwnd hwnd) const;
  void place_in_z(Hwnd hwnd, Hwnd insert_after);
  void notify(Hwnd hwnd);

  mutable std::mutex mutex_;
  std::uint32_t own_pid_;
  Hwnd next_ = 0x10010;
  std::map<Hwnd, Entry> windows_;
  std::vector<Hwnd> z_;  // top-level windows, topmost band first
  Hwnd foreground_ = 0;
  DesktopObserver observer_;
};

}  // namespace norlet::platform
