#pragma once
#include <span>
#include <string>
#include <string_view>

namespace norlet::framework {

// The capability as resolved when the program is built: one row per granted
// framework command, every row granted to local pages of every window.
class Gate {
 public:
  // True when the page may call the plugin command `name` from `window_label`.
  bool allows(std::string_view name, std::string_view window_label, bool local_origin) const;
  std::span<const std::string_view> rows() const;
  // The opener's own URL scope for plugin:opener|open_url.
  bool opener_allows(std::string_view url) const;
};

const Gate& capability_gate();

std::string acl_refusal(std::string_view name);      // "Command <name> not allowed by ACL"
std::string opener_refusal(std::string_view url);    // "Not allowed to open url <url>"
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace norlet::framework
