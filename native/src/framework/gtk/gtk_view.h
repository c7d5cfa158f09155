#pragma once
// One framework window on screen: its GtkWindow, web view and content manager,
// and what of the model's state was last rendered onto them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/window.h"

namespace norlet::framework {

class GtkBackend;
class WebProcessGroup;

// Scripts run in the page for the test channel that have not answered yet.
// A script sent while the page replaces its document may run in the new one,
// or never answer at all; one still waiting once the new document has loaded
// is failed then, so a caller polling across a navigation asks again.
struct PendingEvals {
  using Done = std::function<void(bool ok, std::string text)>;
  std::uint64_t add(Done done);
  // Hands the answer to the waiting caller; nothing when it was failed already.
  void answer(std::uint64_t id, bool ok, std::string text);
  // A new document replaced the old one: what waits now is in doubt.
  void document_replaced();
  // The new document has loaded: what was in doubt and still waits is failed.
  void document_loaded();

 private:
  std::uint64_t next_ = 0;
  std::map<std::uint64_t, Done> waiting_;
  std::set<std::uint64_t> in_doubt_;
};

struct Rendered {
  bool visible = false, minimized = false, maximized = false;
  bool keep_above = false, keep_below = false, decorated = true, skip_taskbar = false, focused = false;
  bool no_activate = false;
  // Mapped off every screen and out of the window manager's hands: hidden
  // but rendering, or parked off every monitor by the model.
  bool offscreen = false;
  // On every workspace (the desk-level windows).
  bool sticky = false;
  // Kept through the manager's show-desktop: at its place, out of the
  // manager's hands until the desktop is no longer shown.
  bool held = false;
  // Override-redirect: off screen or held, where a window manager runs.
  bool unmanaged = false;
  int x = 0, y = 0, width = 0, height = 0;
  std::string title;
};

struct GtkView {
  GtkView(GtkBackend& backend, std::shared_ptr<Window> window);
  ~GtkView();

  // Automation views keep a process of their own; every other view joins the
  // group's process.
  void build(WebProcessGroup& group, bool automation);
  void load(const std::string& uri);
  // After the web process died: the window's page again, or the error page
  // when the process keeps dying.
  void reload_page();
  void show_crash_page();
  // The page scripts: the bridge, the drag script, then the window's own.
  void add_scripts(const std::vector<std::string>& init_scripts);
  // Takes effect at the next load of the page.
  void replace_scripts(const std::vector<std::string>& init_scripts);
  // Puts the model's current state onto the real window, field by field.
  void render();
  bool begin_move_drag();
  // Its procedure refused the manager's show-desktop: the window stays on
  // screen until the desktop is no longer shown.
  void keep_through_show_desktop();
  void destroy();
  // A call the page posted to the bridge address with bytes beside it:
  // read, handed to the bridge, and answered as the request's body.
  static void answer_posted_call(GtkBackend& backend, WebKitURISchemeRequest* request);

  GtkBackend& backend;
  std::weak_ptr<Window> window;
  std::string label;
  std::uint64_t hwnd = 0;
  WindowOptions options;
  GtkWidget* gtk_window = nullptr;
  WebKitWebView* web = nullptr;
  WebKitUserContentManager* ucm = nullptr;
  WebProcessGroup* group = nullptr;  // set while the view is one of the group's
  std::optional<Rendered> rendered;
  // Shared with the evaluations' callbacks, which may outlive the view.
  std::shared_ptr<PendingEvals> evals = std::make_shared<PendingEvals>();
  bool committed = false;  // a document of this view has been committed
  bool held_through_show_desktop = false;
  // A managed window on its way out of the manager's hands: mapped again,
  // unmanaged, once the manager has let go of it (main thread).
  guint release_wait = 0;
  int release_checks = 0;
  void map_unmanaged();
  // Mapped without the keyboard: refuses it until the user clicks the page.
  bool keyboard_held = false;
  // Shown as a notice: a type the managers keep above every program's
  // windows and never focus at its map.
  bool notice = false;
  void release_keyboard(guint32 time);

  // The last press inside the page, for a window drag the page asks for.
  struct Press {
    guint button = 0;
    gint x_root = 0, y_root = 0;
    guint32 time = 0;
  };
  std::optional<Press> last_press;
};

}  // namespace norlet::framework
