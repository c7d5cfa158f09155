/*
 * Answers what web pages ask of the desktop: picking files, using media devices and saving
 * downloads. Requests tied to a view are connected on its web view and reach the GtkView as signal
 * data, while downloads are connected on the web context and find their window through a pointer
 * stored on the web view. File and save dialogs both go through the platform's file dialog
 * service, and each request ends in an answer or a cancel.
 */
#include "framework/gtk/gtk_page_requests.h"

#include <cstdio>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_urls.h"
#include "framework/gtk/gtk_view.h"
#include "platform/services.h"

namespace norlet::framework {

using platform::DialogFilter;
using platform::FileDialogRequest;

namespace {

// The accept list as one filter: "*.md" patterns and MIME types ("image/*").
std::vector<DialogFilter> filters_of(WebKitFileChooserRequest* request) {
  // Null when the page sets no accept list; the empty result then leaves the dialog unfiltered.
  GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request);
  if (!filter) return {};
  // Describing a filter needs its name; WebKit leaves it unset.
  if (!gtk_file_filter_get_name(filter)) gtk_file_filter_set_name(filter, "Files");
  GVariant* described = gtk_file_filter_to_gvariant(filter);
  DialogFilter out;
  const char* name = nullptr;
  GVariantIter* rules = nullptr;
  g_variant_get(described, "(&sa(us))", &name, &rules);
  guint32 kind = 0;
  const char* value = nullptr;
  while (g_variant_iter_loop(rules, "(u&s)", &kind, &value)) {
    std::string v = value ? value : "";
    // Kind 0 is a name pattern and kind 1 a MIME type. "*.md" becomes the extension "md", while
    // "*" and a bare "*." are left out because they name no extension.
    if (kind == 0 && v.starts_with("*.") && v.size() > 2) out.extensions.push_back(v.substr(2));
    if (kind == 1 && !v.empty()) out.mime_types.push_back(v);
  }
  g_variant_iter_free(rules);
  g_variant_unref(g_variant_ref_sink(described));
  // Rules of other forms may leave nothing usable, and then no filter is returned rather than an
  // empty one.
  if (out.extensions.empty() && out.mime_types.empty()) return {};
  out.name = name;
  return {out};
}

gboolean on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  auto* view = static_cast<GtkView*>(data);
  FileDialogRequest ask;
  ask.kind = webkit_file_chooser_request_get_select_multiple(request) ? FileDialogRequest::Kind::OpenFiles
                                                                      : FileDialogRequest::Kind::OpenFile;
  ask.filters = filters_of(request);
  ask.owner = view->hwnd;
  // Keeps the request alive after the signal returns. It is given back exactly once, by the posted
  // work or, when posting fails, at the end of this handler.
  g_object_ref(request);
  // The dialog runs outside the signal so WebKit is not held inside it.
  bool posted = view->backend.app().post_main([request, ask] {
    auto answer = platform::services().file_dialogs->show(ask);
    std::vector<std::string> paths;
    if (answer) {
      for (const auto& e : *answer) {
        if (e.is_path && !e.value.empty()) paths.push_back(e.value);
      }
    }
    // A dismissed dialog, a failed one and an answer without file paths all end here, so the page
    // is told that nothing was chosen.
    if (paths.empty()) {
      webkit_file_chooser_request_cancel(request);
    } else {
      // WebKit wants a null-terminated array. The pointers borrow from paths, which must stay
      // unchanged until the call below returns.
      std::vector<const gchar*> list;
      for (const auto& p : paths) list.push_back(p.c_str());
      list.push_back(nullptr);
      webkit_file_chooser_request_select_files(request, list.data());
    }
    g_object_unref(request);
  });
  // The lambda will not run in this case, so its cancel and unref are done here.
  if (!posted) {
    webkit_file_chooser_request_cancel(request);
    g_object_unref(request);
  }
  return TRUE;
}

// The microphone (and camera) only for the program's own pages.
gboolean on_permission(WebKitWebView* web, WebKitPermissionRequest* request, gpointer data) {
  // FALSE leaves other kinds of permission to WebKit's default handling; TRUE below says the
  // request has been decided.
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
  auto* view = static_cast<GtkView*>(data);
  if (gtk_urls::origin_of(webkit_web_view_get_uri(web)) == kAppOrigin) {
    webkit_permission_request_allow(request);
  } else {
    std::fprintf(stderr, "[gtk] media access refused in %s\n", view->label.c_str());
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

constexpr const char* kViewKey = "norlet-view";

// The window a download started in; the key lives as long as the web view.
platform::Hwnd owner_of(WebKitDownload* download) {
  // A download need not come from a web view. It then gets owner 0, and the save dialog has no
  // owning window.
  WebKitWebView* web = webkit_download_get_web_view(download);
  auto* view = web ? static_cast<GtkView*>(g_object_get_data(G_OBJECT(web), kViewKey)) : nullptr;
  return view ? view->hwnd : 0;
}

// Unlike the file chooser, the save dialog is shown inside the signal, so the destination is set
// before the handler returns.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  FileDialogRequest ask;
  ask.kind = FileDialogRequest::Kind::Save;
  ask.default_name = suggested ? suggested : "";
  ask.owner = owner_of(download);
  auto answer = platform::services().file_dialogs->show(ask);
  if (!answer || answer->empty() || !answer->front().is_path) {
    webkit_download_cancel(download);
    return TRUE;
  }
  gchar* uri = g_filename_to_uri(answer->front().value.c_str(), nullptr, nullptr);
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The save dialog has asked about replacing a file already there.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_download_failed(WebKitDownload*, GError* error, gpointer) {
  // Cancelling in the destination handler also ends in this signal, and a dismissed save dialog is
  // not worth a message.
  if (error && !g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    std::fprintf(stderr, "[gtk] download failed: %s\n", error->message);
  }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
}

}  // namespace

// The web view keeps plain pointers to view, both under the key and as signal data, so view must
// stay at its address for as long as these signals can fire.
void connect_page_requests(GtkView& view) {
  g_object_set_data(G_OBJECT(view.web), kViewKey, &view);
  g_signal_connect(view.web, "run-file-chooser", G_CALLBACK(on_file_chooser), &view);
  g_signal_connect(view.web, "permission-request", G_CALLBACK(on_permission), &view);
}

// Call once for each context: a second connection would attach the download handlers twice.
void connect_downloads(WebKitWebContext* context, GtkBackend& backend) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &backend);
}

}  // namespace norlet::framework
