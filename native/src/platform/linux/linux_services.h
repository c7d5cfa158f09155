#pragma once
// The real services on a Linux desktop. Each needs a display or a bus at run
// time and reports a plain error when that is missing; nothing here is used
// by the headless build.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/desktop.h"
#include "platform/services.h"

typedef struct _GDBusConnection GDBusConnection;

namespace norlet::platform::linux_desktop {

// GTK clipboard; calls must come from the GTK main thread.
class GtkClipboard : public Clipboard {
 public:
  std::expected<void, std::string> set_text(const std::string& text) override;
  std::optional<std::string> text() override;
  std::expected<void, std::string> set_image(const RgbaImage& image) override;
  std::optional<RgbaImage> image() override;
};

// XGetImage of the root window; the window list from the server's stacking order.
class X11ScreenCapture : public ScreenCapture {
 public:
  std::expected<Frame, std::string> capture(const Rect& monitor) override;
  std::optional<Point> cursor_position() override;
  void prewarm() override;
  std::expected<std::vector<ScreenWindow>, std::string> top_level_windows() override;
};

// The screenshot overlay as a GTK popup window over the monitor.
class GtkOverlaySurface : public OverlaySurface {
 public:
  GtkOverlaySurface();
  ~GtkOverlaySurface() override;
  void attach(Desktop& desktop, Hwnd overlay) override;
  void show(const Rect& monitor) override;
  void hide() override;
  void present(std::shared_ptr<const SurfaceImage> image) override;
  void set_cursor(PointerShape shape) override;
  void show_entry(Hwnd edit, const EntryLook& look, const std::string& text) override;
  void hide_entry() override;
  SurfaceStatus status() const override;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The desktop's default handlers through GIO.
class GioOpener : public Opener {
 public:
  std::expected<void, std::string> open_url(const std::string& url) override;
  std::expected<void, std::string> open_path(const std::string& path) override;
};

class LibnotifyNotifier : public Notifier {
 public:
  explicit LibnotifyNotifier(std::string app_name);
  std::expected<void, std::string> show(const Notification& n) override;

 private:
  std::string app_name_;
};

// System-required: a logind "sleep:idle" inhibitor (a file descriptor held
// open); display-required: org.freedesktop.ScreenSaver.Inhibit on the
// session bus. Where neither service answers, the X server's own screen
// saver is suspended (the X screen saver extension) while the request
// holds. Creation fails as unsupported only with neither a bus nor that.
class DbusPowerRequests : public PowerRequests {
 public:
  explicit DbusPowerRequests(std::string app_name);
  ~DbusPowerRequests() override;
  std::expected<PowerRequest, std::string> create(const std::string& reason) override;
  bool set(PowerRequest request, PowerRequestKind kind) override;
  bool clear(PowerRequest request, PowerRequestKind kind) override;

 private:
  struct Request {
    std::string reason;
    int inhibit_fd = -1;
    std::uint32_t cookie = 0;
    bool display = false;
    int x_holds = 0;  // kinds held by suspending the X screen saver
  };
  bool set_over_dbus(Request& r, PowerRequestKind kind);
  bool x_saver_available();
  bool suspend_x_saver(bool on);
  std::mutex mutex_;
  std::string app_name_;
  GDBusConnection* session_ = nullptr;
  GDBusConnection* system_ = nullptr;
  // A display connection of our own: the server ends a client's suspension
  // when its connection closes.
  void* x_display_ = nullptr;
  std::map<PowerRequest, Request> requests_;
  PowerRequest next_ = 1;
};

class GtkFileDialogs : public FileDialogs {
 public:
  DialogAnswer show(const FileDialogRequest& request) override;
};

// The display's monitors in physical pixels, for the desktop model; false
// (and the model unchanged) without a display.
bool load_monitors(Desktop& desktop);

// Fills every slot with the Linux implementation. `identifier` names the
// application data directory, the autostart entry's program and the
// notification sender.
void install_linux_services(Services& services, const std::string& identifier, const std::string& app_name);

}  // namespace norlet::platform::linux_desktop
