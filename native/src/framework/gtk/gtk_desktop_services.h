#pragma once
// The desktop shell on a Linux X11 session: tray icon over the status-notifier
// protocol, GtkMenu popups, XGrabKey shortcuts on the root window, GTK message
// boxes and the desktop's default URL handlers.
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "framework/desktop_services.h"

namespace norlet::framework {

class App;

// An entry without id and text is drawn as a separator line.
inline bool is_separator(const MenuItem& item) { return item.id.empty() && item.text.empty(); }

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

  // The last popup menu and whether it is still up (main thread; the test channel reads it).
  struct ShownPopup {
    Menu menu;
    std::optional<platform::Hwnd> owner;
    bool open = false;
  };
  std::optional<ShownPopup> last_popup() const;
  std::expected<void, std::string> choose_in_popup(const std::string& id);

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
  std::optional<ShownPopup> last_popup_;  // main thread only
  void* open_popup_ = nullptr;  // the GtkMenu that is up
};

}  // namespace norlet::framework
