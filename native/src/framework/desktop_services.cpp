/*
 * Keeps the menu and shortcut listeners and calls them when a backend reports a user action. The
 * headless variant answers requests from memory: it stores trays, popups, messages and addresses,
 * checks shortcuts against two lists, and hands out copies of what it recorded. Each of the two
 * classes guards its own data with its own mutex, and handlers are copied under the lock but
 * called after its release.
 */
#include "framework/desktop_services.h"

#include <algorithm>

namespace norlet::framework {

std::uint64_t DesktopServices::on_menu_event(MenuHandler handler) {
  std::lock_guard lock(mutex_);
  // Menu and shortcut listeners draw from one counter, so an id names a single listener and
  // remove_listener can search both lists with it.
  auto id = next_++;
  menu_handlers_.emplace_back(id, std::move(handler));
  return id;
}

std::uint64_t DesktopServices::on_shortcut(ShortcutHandler handler) {
  std::lock_guard lock(mutex_);
  auto id = next_++;
  shortcut_handlers_.emplace_back(id, std::move(handler));
  return id;
}

// An unknown id removes nothing. A dispatch already under way works on its own copy of the list,
// so a handler removed meanwhile can still be called by it.
void DesktopServices::remove_listener(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(menu_handlers_, [&](const auto& h) { return h.first == id; });
  std::erase_if(shortcut_handlers_, [&](const auto& h) { return h.first == id; });
}

// Handlers run outside the lock: they may register shortcuts themselves.
void DesktopServices::menu_chosen(const std::string& item_id) {
  std::vector<MenuHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, h] : menu_handlers_) handlers.push_back(h);
  }
  for (auto& h : handlers) h(item_id);
}

void DesktopServices::shortcut_fired(const Accelerator& accelerator, ShortcutState state) {
  std::vector<ShortcutHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, h] : shortcut_handlers_) handlers.push_back(h);
  }
  for (auto& h : handlers) h(accelerator, state);
}

// ---- HeadlessDesktopServices -------------------------------------------------------------

class HeadlessDesktopServices::HeadlessTray : public TrayIcon {
 public:
  // Holds a plain reference to the shell, whose mutex guards the tray's changing fields, so the
  // shell must outlive any use of the setters. menu_ and tooltip_ start from the options and
  // change later; options_ keeps the values given at creation.
  HeadlessTray(HeadlessDesktopServices& shell, TrayOptions options) : shell_(shell), options_(std::move(options)) {
    menu_ = options_.menu;
    tooltip_ = options_.tooltip;
  }
  const std::string& id() const override { return options_.id; }
  std::expected<void, std::string> set_menu(const Menu& menu) override {
    std::lock_guard lock(shell_.mutex_);
    menu_ = menu;
    return {};
  }
  std::expected<void, std::string> set_tooltip(const std::string& tooltip) override {
    std::lock_guard lock(shell_.mutex_);
    tooltip_ = tooltip;
    return {};
  }

  HeadlessDesktopServices& shell_;
  TrayOptions options_;
  Menu menu_;
  std::string tooltip_;
};

std::expected<std::shared_ptr<TrayIcon>, std::string> HeadlessDesktopServices::create_tray(TrayOptions options) {
  {
    std::lock_guard lock(mutex_);
    if (tray_refusal_) return std::unexpected(*tray_refusal_);
  }
  auto tray = std::make_shared<HeadlessTray>(*this, std::move(options));
  std::lock_guard lock(mutex_);
  // The list shares ownership, so trays() still reports a tray after the caller has dropped its
  // pointer.
  trays_.push_back(tray);
  return tray;
}

void HeadlessDesktopServices::refuse_trays(std::string why) {
  std::lock_guard lock(mutex_);
  tray_refusal_ = std::move(why);
}

std::expected<void, std::string> HeadlessDesktopServices::popup_menu(const Menu& menu, std::optional<platform::Hwnd>) {
  std::lock_guard lock(mutex_);
  popups_.push_back(menu);
  return {};
}

std::expected<void, std::string> HeadlessDesktopServices::register_shortcut(const Accelerator& a) {
  std::lock_guard lock(mutex_);
  // Held combinations are checked first, so one found in both lists is reported as held elsewhere.
  // Equality compares the modifier bits and the key text: Ctrl+A (1) and Ctrl+Shift+A (1 | 2 = 3)
  // are different entries.
  if (std::find(held_.begin(), held_.end(), a) != held_.end()) {
    return std::unexpected("the key combination is held by another program");
  }
  if (std::find(registered_.begin(), registered_.end(), a) != registered_.end()) {
    return std::unexpected("the key combination is already registered");
  }
  registered_.push_back(a);
  return {};
}

std::expected<void, std::string> HeadlessDesktopServices::unregister_shortcut(const Accelerator& a) {
  std::lock_guard lock(mutex_);
  auto it = std::find(registered_.begin(), registered_.end(), a);
  // Unregistering the same combination twice fails the second time.
  if (it == registered_.end()) return std::unexpected("the key combination is not registered");
  registered_.erase(it);
  return {};
}

bool HeadlessDesktopServices::is_registered(const Accelerator& a) const {
  std::lock_guard lock(mutex_);
  return std::find(registered_.begin(), registered_.end(), a) != registered_.end();
}

void HeadlessDesktopServices::message_box(const std::string& title, const std::string& text, MessageKind kind) {
  std::lock_guard lock(mutex_);
  messages_.push_back({title, text, kind});
}

std::expected<void, std::string> HeadlessDesktopServices::open_url(const std::string& url) {
  std::lock_guard lock(mutex_);
  urls_.push_back(url);
  return {};
}

std::vector<HeadlessDesktopServices::Tray> HeadlessDesktopServices::trays() const {
  std::lock_guard lock(mutex_);
  std::vector<Tray> out;
  // Pairs the options from creation with the current menu and tooltip. The lock covers the whole
  // loop, so no setter changes a tray while it is copied.
  for (auto& t : trays_) out.push_back({t->options_, t->menu_, t->tooltip_});
  return out;
}
std::vector<Menu> HeadlessDesktopServices::popups() const {
  std::lock_guard lock(mutex_);
  return popups_;
}
std::vector<HeadlessDesktopServices::Message> HeadlessDesktopServices::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}
std::vector<std::string> HeadlessDesktopServices::opened_urls() const {
  std::lock_guard lock(mutex_);
  return urls_;
}
void HeadlessDesktopServices::hold_elsewhere(const Accelerator& a) {
  std::lock_guard lock(mutex_);
  // An existing registration of the same combination stays; only later attempts to register it
  // fail.
  held_.push_back(a);
}

void HeadlessDesktopServices::click_tray(const std::string& id, const TrayIconEvent& event) {
  std::function<void(const TrayIconEvent&)> handler;
  {
    std::lock_guard lock(mutex_);
    for (auto& t : trays_) {
      // The loop does not stop at a match, so among trays with the same id the last one created
      // gets the click.
      if (t->id() == id) handler = t->options_.on_icon_event;
    }
  }
  // Called without the lock, since the handler may use the shell or a tray setter, which take the
  // same non-recursive mutex. An unknown id, or a tray without a handler, does nothing.
  if (handler) handler(event);
}

}  // namespace norlet::framework
