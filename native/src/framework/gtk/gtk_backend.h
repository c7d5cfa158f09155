#pragma once
// The real display backend: one GtkWindow with a WebKitWebView per framework
// window, pages served from the asset table on norlet://localhost, the host
// bridge over a script message handler with replies, and the desktop model's
// window state rendered onto the real windows.
#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "framework/backend.h"
#include "framework/window.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace norlet::framework {

class GtkDesktopServices;
class WebProcessGroup;
struct GtkView;

class GtkBackend : public Backend {
 public:
  // Opens the X display named by DISPLAY; fails when there is none.
  static std::expected<std::unique_ptr<GtkBackend>, std::string> create();
  ~GtkBackend() override;

  std::string name() const override { return "gtk"; }
  std::unique_ptr<MainLoop> make_loop() override;
  void attach(App& app) override;
  void create_view(Window& window) override;
  void destroy_view(Window& window) override;
  void sync_view(Window& window) override;
  void eval(Window& window, const std::string& js) override;
  void deliver_event(Window& window, const std::string& event, const Json& payload) override;
  void navigate(Window& window, const std::string& url) override;
  void replace_init_scripts(Window& window) override;
  DesktopServices& desktop_services() override;
  bool start_dragging(Window& window) override;

  // For the test channel and benchmarks; main thread. `done` gets ok and the
  // result's JSON text, or not ok and the error text.
  using Done = std::function<void(bool ok, std::string text)>;
  void eval_async(const std::string& label, const std::string& body, Done done);
  void screenshot(const std::string& label, const std::string& path, Done done);
  std::string view_uri(const std::string& label) const;
  // The pid of each window's web process, by label (0 where unknown).
  void web_process_ids(std::function<void(std::map<std::string, long>)> done);

  App& app() { return *app_; }
  // The view showing this web view, if it is one of ours; main thread.
  GtkView* view_of(const void* web_view) const;
  // A window manager keeps the display's EWMH check window; main thread.
  bool window_manager_running() const;
  // The X window of a label's view; 0 when it has none yet. Main thread.
  std::uint64_t xid_of(const std::string& label) const;
  // The model window of one of our X windows; 0 for any other. Main thread.
  std::uint64_t model_window_of(std::uint64_t xid) const;
  // The window manager started or ended showing the desktop: our windows
  // hear it as the shell's show-desktop, whose hide a procedure may refuse.
  void manager_shows_desktop(bool shown);
  // Renders the window's model state again on a later turn of the loop.
  void render_later(std::uint64_t hwnd) { model_changed(hwnd); }

 private:
  GtkBackend();
  friend struct GtkView;
  WebProcessGroup& group_for(const WindowOptions& options);
  WebProcessGroup& new_group(const std::string& data_dir, bool keep_warm);
  void setup_context(WebKitWebContext* context);
  GtkView* view(const std::string& label) const;
  void model_changed(std::uint64_t hwnd);
  // Renders the windows now and asks the server until they are off the screen.
  bool wait_off_screen(const std::vector<std::shared_ptr<Window>>& windows, std::chrono::steady_clock::time_point deadline);

  App* app_ = nullptr;
  // Taken away by the manager's show-desktop, to be given back when it ends.
  std::vector<std::uint64_t> taken_by_show_desktop_;
  bool manager_showing_desktop_ = false;
  std::unique_ptr<GtkDesktopServices> shell_;
  bool automation_ = false;
  // Under the test channel: pages' console to stdout, where the tests read it,
  // and the process probe in every web process.
  bool test_channel_ = false;
  std::unique_ptr<WebProcessGroup> shared_group_;                    // the default data folder
  std::map<std::string, std::unique_ptr<WebProcessGroup>> own_groups_;  // by data directory
  std::map<std::string, std::unique_ptr<GtkView>> views_;  // by label; main thread only
  std::mutex pending_mutex_;
  std::set<std::uint64_t> pending_sync_;  // model changes not yet rendered
};

}  // namespace norlet::framework
