/*
 * Decides which framework commands a page may call and which addresses the opener may open. A
 * command passes when its full name is in a table fixed at compile time, the page is local and the
 * window label fits the pattern; an address passes when one of the scope patterns matches it. Both
 * checks return only yes or no, and separate functions build the refusal texts. The gate holds no
 * state, so one shared instance serves its callers.
 */
#include "framework/capability.h"

#include <algorithm>
#include <array>

namespace norlet::framework {
namespace {

// Granted framework commands, sorted for binary search. The core modules'
// default sets, nine window operations beyond them and the default sets of
// eight plugins; nothing of the global-shortcut plugin.
constexpr std::array<std::string_view, 143> kRows = {
    "plugin:app|bundle_type",
    "plugin:app|framework_version",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|version",
    "plugin:autostart|disable",
    "plugin:autostart|enable",
    "plugin:autostart|is_enabled",
    "plugin:dialog|message",
    "plugin:dialog|open",
    "plugin:dialog|save",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:notification|batch",
    "plugin:notification|cancel",
    "plugin:notification|check_permissions",
    "plugin:notification|create_channel",
    "plugin:notification|delete_channel",
    "plugin:notification|get_active",
    "plugin:notification|get_pending",
    "plugin:notification|is_permission_granted",
    "plugin:notification|list_channels",
    "plugin:notification|notify",
    "plugin:notification|permission_state",
    "plugin:notification|register_action_types",
    "plugin:notification|register_listener",
    "plugin:notification|remove_active",
    "plugin:notification|request_permission",
    "plugin:notification|show",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:process|exit",
    "plugin:process|restart",
    "plugin:resources|close",
    "plugin:store|clear",
    "plugin:store|delete",
    "plugin:store|entries",
    "plugin:store|get",
    "plugin:store|get_store",
    "plugin:store|has",
    "plugin:store|keys",
    "plugin:store|length",
    "plugin:store|load",
    "plugin:store|reload",
    "plugin:store|reset",
    "plugin:store|save",
    "plugin:store|set",
    "plugin:store|values",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:updater|check",
    "plugin:updater|download",
    "plugin:updater|download_and_install",
    "plugin:updater|install",
    "plugin:websocket|connect",
    "plugin:websocket|send",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|available_monitors",
    "plugin:window|close",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|hide",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|maximize",
    "plugin:window|minimize",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|set_focus",
    "plugin:window|show",
    "plugin:window|start_dragging",
    "plugin:window|theme",
    "plugin:window|title",
    "plugin:window|unmaximize",
    "plugin:window|unminimize"
};

// The comparison of neighbours is strict, so a duplicate row fails as well as one out of order.
constexpr bool sorted_unique() {
  for (std::size_t i = 1; i < kRows.size(); ++i) {
    if (!(kRows[i - 1] < kRows[i])) return false;
  }
  return true;
}
// Binary search needs sorted rows, so a misplaced entry stops the build instead of refusing a
// granted command at run time. Order is by character code: "get" comes before "get_store", and
// that before "has".
static_assert(sorted_unique());

constexpr std::array<std::string_view, 4> kOpenerScope = {"mailto:*", "tel:*", "http://*", "https://*"};

// Every row holds one grant: local pages, window pattern "*".
constexpr std::string_view kWindowPattern = "*";

}  // namespace

// Matches the whole text: '*' stands for any run, even an empty one, and '?' for exactly one char.
// For "a*bc" on "abbc" the star first takes nothing, 'c' then fails against the second 'b', so the
// star takes one 'b' and the rest fits.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the star and where its run begins. A later star replaces an earlier one, which
      // needs no retry because the part between them already matched as early as it could.
      star = p++;
      mark = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and the pattern after it starts again
      // from there. mark grows each time, so the loop ends.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up here. Trailing stars may stand for nothing, but any other leftover means
  // no match: "ab?" fails on "ab".
  return p == pattern.size();
}

bool Gate::allows(std::string_view name, std::string_view window_label, bool local_origin) const {
  // The name must match a row exactly, prefix included; an unlisted command is refused whatever
  // the window or origin.
  if (!std::binary_search(kRows.begin(), kRows.end(), name)) return false;
  // The pattern "*" fits every label, even an empty one, so for a listed command local_origin
  // alone decides.
  return local_origin && glob_match(kWindowPattern, window_label);
}

std::span<const std::string_view> Gate::rows() const { return kRows; }

bool Gate::opener_allows(std::string_view url) const {
  // One fitting pattern is enough. An empty address fits none, since each pattern begins with
  // literal text.
  return std::any_of(kOpenerScope.begin(), kOpenerScope.end(),
                     [&](std::string_view pattern) { return glob_match(pattern, url); });
}

const Gate& capability_gate() {
  // Built on the first call, and only once even if several threads arrive together.
  static const Gate gate;
  return gate;
}

std::string acl_refusal(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

std::string opener_refusal(std::string_view url) {
  return "Not allowed to open url " + std::string(url);
}

}  // namespace norlet::framework
