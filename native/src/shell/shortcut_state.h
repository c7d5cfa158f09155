#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace norlet {

// A key combination: modifiers plus one main key ("A".."Z", "0".."9",
// "F1".."F12", or "Escape" for the overlay shortcut).
struct Shortcut {
  enum Modifier : std::uint8_t { kCtrl = 1, kShift = 2, kAlt = 4, kWin = 8 };
  std::uint8_t modifiers = 0;
  std::string key;
  bool operator==(const Shortcut&) const = default;
};

// Registered global shortcuts by action id ("toggle-day", "screenshot", ...).
struct ShortcutBindings {
  std::mutex mutex;
  std::map<std::string, Shortcut> bindings;
};

// Who currently wants the bare Escape key, and whether it is registered.
struct DesktopOverlayEscapeShortcut {
  std::mutex mutex;
  std::set<std::string> owners;
  std::optional<Shortcut> registered;
};

}  // namespace norlet
