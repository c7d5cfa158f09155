/*
 * Supplies the script texts that make up the page bridge and binds the core one to a window. The
 * core text is a function expression, so it does nothing until bind_core_bridge appends the call;
 * the drag script is kept out of the list and fetched separately.
 */
#include "framework/bridge_js/bridge_scripts.h"

#include <nlohmann/json.hpp>

namespace norlet::framework {

namespace bridge_text {
extern const char* const core;
extern const char* const autostart;
extern const char* const dialog;
extern const char* const global_shortcut;
extern const char* const notification;
extern const char* const opener;
extern const char* const process;
extern const char* const store;
extern const char* const updater;
extern const char* const websocket;
extern const char* const drag;
}  // namespace bridge_text

std::vector<std::string> host_bridge_scripts() {
  using namespace bridge_text;
  return {core, autostart, dialog, global_shortcut, notification, opener, process, store, updater, websocket};
}

std::string bind_core_bridge(const std::string& core, const std::string& invoke_key, const std::string& token,
                             const std::string& label) {
  // Dumping as JSON adds the quotes and escapes, so a label like a"b becomes "a\"b" and cannot
  // break the call.
  auto quote = [](const std::string& s) { return nlohmann::json(s).dump(); };
  return core + "(" + quote(invoke_key) + ", " + quote(token) + ", " + quote(label) + ");\n";
}

const std::string& drag_script() {
  static const std::string text = bridge_text::drag;
  return text;
}

}  // namespace norlet::framework
