/*
 * Keeps a group of windows on one WebKit web process and brings their pages back when it ends. The
 * first view, or an early warm_up, creates a hidden anchor view whose blank page starts the
 * process, and later views are created related to it. Views join and leave a member set, and the
 * last to leave takes the anchor along unless the group is kept warm. An unexpected end schedules
 * one recovery on the main loop, which loads the anchor again and then has each member reload or
 * show the error page, depending on the crash history.
 */
#include "framework/gtk/gtk_web_process.h"

#include <cstdio>
#include <gtk/gtk.h>

#include "framework/app.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_view.h"

namespace norlet::framework {

namespace {

constexpr const char* kBlank = "about:blank";

// Completes the sentence logged by recover. An end requested through the API never gets that far,
// as process_ended returns on it.
const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
    default: return "ended";
  }
}

}  // namespace

// Styles are inline and both languages stand side by side, so the page needs no other resource and
// no script to choose the text.
const char* web_process_error_page() {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Norlet</title></head>"
         "<body id=\"norlet-web-process-error\" style=\"margin:0;height:100vh;display:flex;align-items:center;"
         "justify-content:center;text-align:center;font:14px sans-serif;background:#1f2330;color:#f1f5f9\"><div>"
         "<p lang=\"zh-CN\">页面进程在一分钟内两次意外退出,已不再自动重新加载。</p>"
         "<p lang=\"en-US\">This page's web process stopped twice within a minute, so it is not loaded again by itself.</p>"
         "<p><a style=\"color:#ff9a5f\" href=\"\">重新加载 · Reload</a></p>"
         "</div></body></html>";
}

namespace {

// Applied to both settings objects of the group, so that they differ in WebGL alone; a setting
// made on just one of them would split the views of one process.
void configure(WebKitSettings* settings, const WebProcessGroup::Options& options) {
  // Voice recordings in the note editor; the permission is granted per origin (gtk_page_requests).
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.console_to_stdout ? TRUE : FALSE);
  if (options.software_rendering) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace

// Starts no process: the anchor is made by the first warm_up. The group owns its settings and a
// reference to the context until it is destroyed.
WebProcessGroup::WebProcessGroup(GtkBackend& backend, WebKitWebContext* context, Options options)
    : backend_(backend),
      context_(WEBKIT_WEB_CONTEXT(g_object_ref(context))),
      settings_(webkit_settings_new()),
      options_(options),
      keep_warm_(options.keep_warm) {
  configure(settings_, options_);
}

// The returned object stays the group's; callers get no reference of their own. The variant
// without WebGL is made once and then reused.
WebKitSettings* WebProcessGroup::settings(bool webgl) {
  if (webgl) return settings_;
  if (!no_webgl_settings_) {
    no_webgl_settings_ = webkit_settings_new();
    configure(no_webgl_settings_, options_);
    webkit_settings_set_enable_webgl(no_webgl_settings_, FALSE);
  }
  return no_webgl_settings_;
}

WebProcessGroup::~WebProcessGroup() {
  // The pending recovery holds a plain pointer to this group, so it must not run after this.
  if (recovery_source_) g_source_remove(recovery_source_);
  if (anchor_) {
    // Disconnected before the anchor is destroyed, so that its end cannot call back into a group
    // being torn down.
    g_signal_handlers_disconnect_by_data(anchor_, this);
    gtk_widget_destroy(GTK_WIDGET(anchor_));
    g_object_unref(anchor_);
  }
  g_object_unref(settings_);
  if (no_webgl_settings_) g_object_unref(no_webgl_settings_);
  g_object_unref(context_);
}

void WebProcessGroup::warm_up() {
  if (anchor_) return;
  // Held by us alone: it never joins a widget tree.
  anchor_ = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings_, nullptr)));
  // Connected with the group as data, which is what lets leave and the destructor disconnect it by
  // that same pointer.
  g_signal_connect(anchor_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                     static_cast<WebProcessGroup*>(data)->process_ended(reason);
                   }),
                   this);
  // A view gets its process with its first load.
  webkit_web_view_load_uri(anchor_, kBlank);
}

// The anchor must exist before a view can be related to it, hence warm_up first. The new widget
// comes back with a floating reference for the caller to sink.
WebKitWebView* WebProcessGroup::new_view(WebKitUserContentManager* ucm, bool webgl, WebKitWebsitePolicies* policies) {
  warm_up();
  // Related views take the anchor's context and process.
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", anchor_, "user-content-manager", ucm,
                                      "settings", settings(webgl), "website-policies", policies, nullptr));
}

// Members are plain pointers that recover calls into, so a view must leave before it is destroyed.
void WebProcessGroup::join(GtkView* view) { members_.insert(view); }

void WebProcessGroup::leave(GtkView* view) {
  members_.erase(view);
  // Without keep_warm the anchor goes with the last member, and the next new_view builds another.
  // A recovery already scheduled stays, and then finds no anchor and no members.
  if (!members_.empty() || keep_warm_ || !anchor_) return;
  g_signal_handlers_disconnect_by_data(anchor_, this);
  gtk_widget_destroy(GTK_WIDGET(anchor_));
  g_object_unref(anchor_);
  anchor_ = nullptr;
}

// With two windows and the anchor, one crash can bring three calls: the first stores its reason
// and schedules the recovery, the other two return early.
void WebProcessGroup::process_ended(WebKitWebProcessTerminationReason reason) {
  // Ours to end (a view going away), nothing to recover.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // The anchor and each view hear of the same end one after another in one
  // turn of the loop: recover once, after all of them.
  if (recovery_source_) return;
  last_reason_ = reason;
  recovery_source_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        static_cast<WebProcessGroup*>(data)->recover();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void WebProcessGroup::recover() {
  // Cleared first, so that a new end can schedule another recovery and the destructor does not
  // remove a source that has already run.
  recovery_source_ = 0;
  auto recovery = crashes_.record(backend_.app().desktop().clock().now_ms());
  std::fprintf(stderr, "[gtk] the web process of %zu window(s) %s: %s\n", members_.size(), reason_text(last_reason_),
               recovery == CrashRecovery::Reload ? "loading their pages again"
                                                 : "it ended less than a minute ago too, showing the error page");
  // The anchor gets its blank page again even when the windows are to show the error page. It is
  // null if the last window left in the meantime.
  if (anchor_) webkit_web_view_load_uri(anchor_, kBlank);
  // Neither call may make its view leave the group, as erasing the current member would break this
  // loop.
  for (auto* v : members_) {
    if (recovery == CrashRecovery::Reload) v->reload_page();
    else v->show_crash_page();
  }
}

}  // namespace norlet::framework
