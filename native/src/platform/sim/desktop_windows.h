#pragma once
// The shell's windows on the desktop model: the desktop (Progman, optionally
// a WorkerW host), its icon view (SHELLDLL_DefView > SysListView32, in the
// shell's own process, read through its memory the way other programs must),
// the taskbars, the tray overflow flyout, input-method windows, dialogs and
// other programs' windows. It also plays "show desktop" (Win+D).
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/window_classes.h"

namespace norlet::platform::sim {

inline constexpr std::uint32_t kShellPid = 4242;
inline constexpr std::uint32_t kImeHostPid = 4300;

struct DesktopIcon {
  std::string name;
  Rect rect;  // list-view client coordinates
};

enum class AppKind { Normal, Maximized, Tool, Topmost };

struct AppWindow {
  std::string title = "Untitled - Editor";
  std::string class_name = "Notepad";
  Rect rect{100, 100, 900, 700};
  AppKind kind = AppKind::Normal;
  std::uint32_t pid = 0;  // 0: a new process
  bool activate = true;
};

class DesktopWindows {
 public:
  explicit DesktopWindows(Desktop& desktop);
  ~DesktopWindows();

  Hwnd progman() const { return progman_; }
  Hwnd def_view() const { return def_view_; }
  Hwnd list_view() const { return list_view_; }
  Hwnd taskbar() const { return taskbar_; }
  const std::vector<Hwnd>& secondary_taskbars() const { return secondary_; }
  // The top-level window that holds the icon view now.
  Hwnd desktop_host() const;
  std::uint32_t thread_id() const { return thread_; }

  // Moves the icon view into a WorkerW above Progman, with an empty WorkerW
  // for the wallpaper between them, as the shell does when it animates the
  // wallpaper. Answers the WorkerW that holds the icons.
  Hwnd host_icons_in_worker_w();

  void add_icon(const std::string& name, Rect client_rect);
  void clear_icons();
  std::vector<DesktopIcon> icons() const;
  void set_icon_spacing(int cx, int cy);
  // What the icon view answers for its item count instead of the truth.
  void set_reported_icon_count(std::optional<long long> count);
  // Messages the icon view received (after pump()).
  std::vector<Message> list_view_messages() const;
  // Runs the shell thread's queue: posted messages to its windows.
  int pump();

  Hwnd open_app(const AppWindow& app);
  Hwnd open_dialog(Hwnd owner, Rect rect, const std::string& title, std::uint32_t pid = 0);
  // An input-method window (the candidate host by default); it can take the foreground.
  Hwnd open_ime_window(Rect rect, const std::string& class_name = kClassImeCandidateHost, bool foreground = false);
  // The hidden-icons flyout; opening it gives it the foreground.
  Hwnd open_tray_overflow(Rect rect, const std::string& class_name = kClassTrayOverflowXaml);
  void click_taskbar();

  // Win+D. The first press minimizes the windows that have a taskbar button
  // and hides the others (each through its window procedure, which may refuse),
  // lifts the desktop host into the topmost band under the taskbars and gives
  // the shell the foreground; the second press restores what it took away,
  // puts the host back at the bottom and returns the foreground. An
  // application opened in front in between ends the shown desktop.
  void show_desktop();
  bool desktop_shown() const { return shown_; }

 private:
  LResult list_view_proc(Hwnd hwnd, Msg msg, WParam wp, LParam lp);
  void lift_desktop_host(Hwnd host);
  void lower_desktop_host(Hwnd host);
  void leave_shown_desktop();
  Desktop& d_;
  std::uint32_t thread_;
  Hwnd progman_ = 0, def_view_ = 0, list_view_ = 0, taskbar_ = 0;
  Hwnd icons_worker_ = 0, wallpaper_worker_ = 0;
  std::vector<Hwnd> secondary_;
  mutable std::mutex mutex_;
  std::vector<DesktopIcon> icons_;
  int spacing_cx_ = 76, spacing_cy_ = 104;
  std::optional<long long> reported_count_;
  std::vector<Message> lv_messages_;
  std::uint32_t next_pid_ = 6000;
  std::set<std::uint32_t> system_pids_{kShellPid, kImeHostPid};
  bool shown_ = false;
  Hwnd restore_foreground_ = 0;
  std::vector<Hwnd> taken_;  // hidden or minimized by the first press, top first
};

}  // namespace norlet::platform::sim
