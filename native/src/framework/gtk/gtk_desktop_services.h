#pragma once
// The desktop shell on a Linux X11 session: tray icon over the status-notifier
// protocol, GtkMenu popups, XGrabKey shortcuts on the root window, GTK message
// boxes and the desktop's default URL handlers.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/desktop_services.h"

namespace norlet::framework {

class App;

class GtkDesktopServices : public DesktopServices {
 public:
  explicit GtkDesktopServices(App& app);
  ~GtkDesktopServices() override;

  std::expected<std::shared_ptr<TrayIcon>, std::string> create_tray(TrayOptions options) override;
  std::expected<void, std::string> popup_menu(const Menu& menu, std::optional<platform::Hwnd> owner) override;
  std::expected<void, std::string> register_shortcut(const Accelerator& accelerator) override;
  std::expected<void, std::string> unregister_shortcut(const Accelerator& accelerator) override;
  bool is_registered(const Accelerator& accelerator) const override;
  void message_box(const std::string& title, const std::string& text, MessageKind kind) override;
  std::expected<void, std::string> open_url(const std::string& url) override;

  // The X event filter's entry (main thread).
  void key_event(unsigned keycode, unsigned state, bool pressed);

 private:
  std::expected<std::shared_ptr<TrayIcon>, std::string> create_tray_here(TrayOptions options);
  std::expected<void, std::string> popup_menu_here(const Menu& menu, std::optional<platform::Hwnd> owner);
  std::expected<void, std::string> register_shortcut_here(const Accelerator& accelerator);
  std::expected<void, std::string> unregister_shortcut_here(const Accelerator& accelerator);
  bool is_registered_here(const Accelerator& accelerator) const;

  struct Grab {
    Accelerator accelerator;
    unsigned keycode;
    unsigned mask;
  };
  App& app_;
  bool filter_installed_ = false;
  std::vector<Grab> grabs_;  // main thread only
  std::vector<std::shared_ptr<TrayIcon>> trays_;
};

}  // namespace norlet::framework
