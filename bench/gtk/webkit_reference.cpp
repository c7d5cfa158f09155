// The floor of this stack: the same page in plain WebKitGTK views, nothing
// else. The benchmark runs it beside Norlet to see what Norlet adds.
//
//   webkit_reference <related|separate> <page file> [widget|program]
//
// "widget" sets the windows up as the program sets up its desktop widgets:
// software rendering, a transparent window, the day widget's size.
// "program" adds what the program sets up around them and what its 100 ms
// window timers cost at the least: the engine's allocator as the program
// sets it in its own process, and one 100 ms timer on the main loop that does
// nothing (the widgets' window timers share their wake-ups).
//
// Opens one window on the page at once, then reads commands on stdin, one per
// line, and answers on stdout, one line each:
//   open            another window on the page     -> "loaded <index>" when it has loaded
//   eval <i> <js>   js as an async function body in window i -> "result <json>" or "error <text>"
//   quit
// The first window's load also prints "loaded 0". Each view has its own content
// manager with a message handler "ref" that answers every call as Norlet's
// bridge answers a command that returns nothing.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/gtk/engine_allocator.h"

namespace {

constexpr const char* kScheme = "ref";
constexpr const char* kPageUri = "ref://localhost/page";
constexpr const char* kReply = "{\"ok\":true,\"result\":null}";
constexpr int kWidth = 800, kHeight = 600;
constexpr int kWidgetWidth = 468, kWidgetHeight = 1040;
constexpr guint kWindowTimerMs = 100;

struct Reference {
  bool related = false;
  bool widget = false;
  std::string page;
  WebKitWebContext* context = nullptr;
  std::vector<WebKitWebView*> views;
};

Reference ref;

void answer(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  GBytes* bytes = g_bytes_new(ref.page.data(), ref.page.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(ref.page.size()), "text/plain");
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean on_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  // Read the call as the program would, then answer.
  char* text = jsc_value_to_string(value);
  g_free(text);
  JSCValue* result = jsc_value_new_string(jsc_value_get_context(value), kReply);
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
  return TRUE;
}

void on_load(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED || std::strcmp(webkit_web_view_get_uri(web), kPageUri) != 0) return;
  answer("loaded " + std::to_string(GPOINTER_TO_INT(data)));
}

void open_window() {
  int index = static_cast<int>(ref.views.size());
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "ref", nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::ref", G_CALLBACK(on_call), nullptr);
  WebKitWebView* web = nullptr;
  if (ref.related && !ref.views.empty()) {
    // As webkit_web_view_new_with_related_view builds it, with a content
    // manager of its own.
    web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", ref.views.front(), "user-content-manager",
                                       ucm, "settings", webkit_web_view_get_settings(ref.views.front()), nullptr));
  } else {
    WebKitSettings* settings = webkit_settings_new();
    if (ref.widget)
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ref.context, "user-content-manager", ucm,
                                       "settings", settings, nullptr));
    g_object_unref(settings);
  }
  g_object_unref(ucm);
  g_signal_connect(web, "load-changed", G_CALLBACK(on_load), GINT_TO_POINTER(index));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (ref.widget) {
    gtk_window_set_default_size(GTK_WINDOW(window), kWidgetWidth, kWidgetHeight);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
      gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(web, &clear);
  } else {
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web));
  gtk_widget_show_all(window);
  ref.views.push_back(web);
  webkit_web_view_load_uri(web, kPageUri);
}

void evaluate(std::size_t index, const std::string& body) {
  if (index >= ref.views.size()) return answer("error no window " + std::to_string(index));
  webkit_web_view_call_async_javascript_function(
      ref.views[index], body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          answer(std::string("error ") + (error ? error->message : "evaluation failed"));
          if (error) g_error_free(error);
          return;
        }
        char* json = jsc_value_to_json(value, 0);
        answer(std::string("result ") + (json ? json : "null"));
        g_free(json);
        g_object_unref(value);
      },
      nullptr);
}

gboolean on_stdin(GIOChannel* channel, GIOCondition condition, gpointer) {
  if (condition & (G_IO_HUP | G_IO_ERR)) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  gchar* raw = nullptr;
  gsize length = 0;
  if (g_io_channel_read_line(channel, &raw, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_free(raw);
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  std::string line(raw, length);
  g_free(raw);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line == "open") {
    open_window();
  } else if (line.starts_with("eval ")) {
    auto space = line.find(' ', 5);
    if (space == std::string::npos) answer("error eval needs a window and a body");
    else evaluate(std::stoul(line.substr(5, space - 5)), line.substr(space + 1));
  } else if (line == "quit") {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  } else {
    answer("error unknown command");
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (std::strcmp(argv[1], "related") != 0 && std::strcmp(argv[1], "separate") != 0) ||
      (argc == 4 && std::strcmp(argv[3], "widget") != 0 && std::strcmp(argv[3], "program") != 0)) {
    std::fprintf(stderr, "usage: %s related|separate <page file> [widget|program]\n", argv[0]);
    return 2;
  }
  ref.related = std::strcmp(argv[1], "related") == 0;
  ref.widget = argc == 4;
  const bool as_program = argc == 4 && std::strcmp(argv[3], "program") == 0;
  if (as_program && !norlet::framework::set_engine_scavenge_period(norlet::framework::kProgramScavengePeriodMs))
    std::fprintf(stderr, "the engine's allocator has no scavenge period to set\n");
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 2;
  }
  ref.page.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);

  // Same storage shape as Norlet's default folder: its own data and cache
  // folders under the user's data folder.
  std::string dir = std::string(g_get_user_data_dir()) + "/webkit-reference";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", dir.c_str(), "base-cache-directory", (dir + "/cache").c_str(), nullptr);
  ref.context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(ref.context, kScheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(ref.context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  webkit_web_context_set_sandbox_enabled(ref.context, FALSE);
  if (as_program) {
    g_timeout_add(
        kWindowTimerMs, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  }

  open_window();
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
  gtk_main();
  g_io_channel_unref(input);
  return 0;
}
