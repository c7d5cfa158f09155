#pragma once
// The windows of one web context share one web process: every view of the
// group is built related to the group's anchor, a page that is never shown
// and that starts the process before the first window asks for it. When the
// process dies, every window of the group loads its page again.
#include <set>
#include <string>

#include <webkit2/webkit2.h>

#include "framework/web_process_crashes.h"

namespace norlet::framework {

class GtkBackend;
struct GtkView;

// Shown in place of a page whose process keeps dying, with the page's address
// as its own, so that its link (to itself) tries the page once more.
const char* web_process_error_page();

class WebProcessGroup {
 public:
  struct Options {
    // The anchor outlives the group's last window, so the next window finds
    // the process running; otherwise the process ends with the last window.
    bool keep_warm = false;
    // Pages paint in software, without a GPU compositor per view.
    bool software_rendering = false;
    bool console_to_stdout = false;
  };
  // Takes a reference to `context`.
  WebProcessGroup(GtkBackend& backend, WebKitWebContext* context, Options options);
  ~WebProcessGroup();
  WebProcessGroup(const WebProcessGroup&) = delete;
  WebProcessGroup& operator=(const WebProcessGroup&) = delete;

  WebKitWebContext* context() const { return context_; }
  // The group's settings, with or without WebGL (a view's browser arguments
  // decide; everything else is the group's).
  WebKitSettings* settings(bool webgl = true);
  // Starts the group's web process now, if it is not running.
  void warm_up();
  // A new view in the group's process, with its own content manager and the
  // group's settings (views of one process must agree on them).
  WebKitWebView* new_view(WebKitUserContentManager* ucm, bool webgl, WebKitWebsitePolicies* policies);
  void join(GtkView* view);
  void leave(GtkView* view);
  // Every view of the group hears of the process's end; one recovery follows.
  void process_ended(WebKitWebProcessTerminationReason reason);

 private:
  void recover();

  GtkBackend& backend_;
  WebKitWebContext* context_;
  WebKitSettings* settings_;
  WebKitSettings* no_webgl_settings_ = nullptr;  // made when a view first asks
  Options options_;
  bool keep_warm_;
  WebKitWebView* anchor_ = nullptr;
  std::set<GtkView*> members_;
  CrashHistory crashes_;
  guint recovery_source_ = 0;  // a recovery waits for the loop's next turn
  WebKitWebProcessTerminationReason last_reason_ = WEBKIT_WEB_PROCESS_CRASHED;
};

}  // namespace norlet::framework
