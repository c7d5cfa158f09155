#include "lib/plugins.h"

namespace norlet {

std::vector<framework::Plugin> standard_plugins() {
  std::vector<framework::Plugin> out;
  for (const char* name : {"autostart", "opener", "store", "websocket", "notification", "updater", "process", "dialog"}) {
    framework::Plugin p;
    p.name = name;
    out.push_back(std::move(p));
  }
  return out;
}

framework::Plugin global_shortcut_plugin() {
  framework::Plugin p;
  p.name = "global-shortcut";
  return p;
}

}  // namespace norlet
