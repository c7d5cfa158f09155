#pragma once
// Desktop shell facilities a backend offers the program: the tray icon, popup
// menus, global shortcuts, native message boxes and the default URL handler.
// The GTK backend has the real ones; backends without a desktop keep
// HeadlessDesktopServices, which records what it is asked and lets tests play the user.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace norlet::framework {

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
};

struct Menu {
  std::vector<MenuItem> items;
  bool operator==(const Menu& other) const {
    if (items.size() != other.items.size()) return false;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].id != other.items[i].id || items[i].text != other.items[i].text ||
          items[i].enabled != other.items[i].enabled)
        return false;
    }
    return true;
  }
};

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave } kind = Kind::Click;
  enum class Button { Left, Right, Middle } button = Button::Left;
  enum class State { Down, Up } state = State::Up;
  int x = 0, y = 0;  // pointer position
  platform::Rect icon_rect{};
  std::string id;
};

struct TrayOptions {
  std::string id;
  std::vector<std::uint8_t> rgba;  // icon pixels, rows from the top
  int width = 16, height = 16;
  std::string tooltip;
  Menu menu;
  bool menu_on_left_click = false;
  std::function<void(const TrayIconEvent&)> on_icon_event;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
  virtual std::expected<void, std::string> set_menu(const Menu& menu) = 0;
  virtual std::expected<void, std::string> set_tooltip(const std::string& tooltip) = 0;
};

// Modifier bits of an accelerator.
inline constexpr std::uint32_t kModCtrl = 1;
inline constexpr std::uint32_t kModShift = 2;
inline constexpr std::uint32_t kModAlt = 4;
inline constexpr std::uint32_t kModSuper = 8;

// A system-wide key combination. `key` is a key name: "A".."Z", "0".."9",
// "F1".."F12", "Escape".
struct Accelerator {
  std::uint32_t modifiers = 0;
  std::string key;
  bool operator==(const Accelerator&) const = default;
};

enum class ShortcutState { Pressed, Released };
enum class MessageKind { Info, Warning, Error };

using MenuHandler = std::function<void(const std::string& item_id)>;
using ShortcutHandler = std::function<void(const Accelerator&, ShortcutState)>;

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;

  virtual std::expected<std::shared_ptr<TrayIcon>, std::string> create_tray(TrayOptions options) = 0;
  // Shows the menu at the pointer; the chosen entry goes to the menu listeners.
  virtual std::expected<void, std::string> popup_menu(const Menu& menu, std::optional<platform::Hwnd> owner) = 0;
  virtual std::expected<void, std::string> register_shortcut(const Accelerator& accelerator) = 0;
  virtual std::expected<void, std::string> unregister_shortcut(const Accelerator& accelerator) = 0;
  virtual bool is_registered(const Accelerator& accelerator) const = 0;
  // A message box the caller does not wait for.
  virtual void message_box(const std::string& title, const std::string& text, MessageKind kind) = 0;
  // Hands the address to the system's default handler.
  virtual std::expected<void, std::string> open_url(const std::string& url) = 0;

  // App-wide listeners: every menu choice (tray menu and popups) and every
  // registered shortcut's press and release. Called on the main thread.
  std::uint64_t on_menu_event(MenuHandler handler);
  std::uint64_t on_shortcut(ShortcutHandler handler);
  void remove_listener(std::uint64_t id);

  // Backends report user actions here.
  void menu_chosen(const std::string& item_id);
  void shortcut_fired(const Accelerator& accelerator, ShortcutState state);

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::vector<std::pair<std::uint64_t, MenuHandler>> menu_handlers_;
  std::vector<std::pair<std::uint64_t, ShortcutHandler>> shortcut_handlers_;
};

// The shell of backends without a desktop: keeps real bookkeeping, shows nothing.
class HeadlessDesktopServices : public DesktopServices {
 public:
  std::expected<std::shared_ptr<TrayIcon>, std::string> create_tray(TrayOptions options) override;
  std::expected<void, std::string> popup_menu(const Menu& menu, std::optional<platform::Hwnd> owner) override;
  std::expected<void, std::string> register_shortcut(const Accelerator& accelerator) override;
  std::expected<void, std::string> unregister_shortcut(const Accelerator& accelerator) override;
  bool is_registered(const Accelerator& accelerator) const override;
  void message_box(const std::string& title, const std::string& text, MessageKind kind) override;
  std::expected<void, std::string> open_url(const std::string& url) override;

  struct Message {
    std::string title, text;
    MessageKind kind;
  };
  struct Tray {
    TrayOptions options;
    Menu menu;
    std::string tooltip;
  };
  std::vector<Tray> trays() const;
  std::vector<Menu> popups() const;
  std::vector<Message> messages() const;
  std::vector<std::string> opened_urls() const;
  // Combinations another program holds: registering them fails.
  void hold_elsewhere(const Accelerator& accelerator);
  // Plays the user: a click on the icon of tray `id`.
  void click_tray(const std::string& id, const TrayIconEvent& event);
  // Later tray icons fail with `why`, as on a desktop without a tray host.
  void refuse_trays(std::string why);

 private:
  class HeadlessTray;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<HeadlessTray>> trays_;
  std::optional<std::string> tray_refusal_;
  std::vector<Menu> popups_;
  std::vector<Message> messages_;
  std::vector<std::string> urls_;
  std::vector<Accelerator> registered_, held_;
};

}  // namespace norlet::framework
