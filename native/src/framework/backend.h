#pragma once
#include <memory>
#include <string>

#include "framework/json.h"
#include "framework/main_loop.h"
#include "framework/desktop_services.h"

namespace norlet::framework {

class App;
class Window;

// What a display backend does for the framework. Calls arrive on the main
// thread unless noted.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string name() const = 0;
  virtual std::unique_ptr<MainLoop> make_loop() = 0;
  virtual void attach(App& app) = 0;
  virtual void create_view(Window& window) = 0;
  virtual void destroy_view(Window& window) = 0;
  // The model state of the window changed; render it.
  virtual void sync_view(Window& window) = 0;
  virtual void eval(Window& window, const std::string& js) = 0;
  virtual void deliver_event(Window& window, const std::string& event, const Json& payload) = 0;
  virtual void navigate(Window& window, const std::string& url) = 0;
  // The window's initialization scripts changed; they run from the next page load on.
  virtual void replace_init_scripts(Window&) {}
  // Tray, popup menus, global shortcuts, message boxes, the URL opener.
  virtual DesktopServices& desktop_services() = 0;
  // Starts a user move of the window from the press the page just saw.
  virtual bool start_dragging(Window&) { return true; }
};

}  // namespace norlet::framework
