// Renders HTML screens to PNG in a web view, with the text of each visual
// row as the page laid it out. Reads jobs from a file, one a line:
//   page<TAB>png-path<TAB>json-path<TAB>width<TAB>height<TAB>zoom[<TAB>script]
// page is a file path or a file: address with a query; script, when given,
// runs at the start of the page's document, before its own scripts.
// width x height is the PNG in device pixels; zoom is the device scale the
// page is laid out at (CSS pixels x zoom = device pixels).
#include <cairo.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

// One parsed line of the jobs file. g_strlcpy cuts each string at 1023 bytes, and an empty script
// means none is injected.
typedef struct {
  char html[1024], png[1024], json[1024], script[1024];
  int width, height;
  double zoom;
} Job;

static Job *jobs;
// The callbacks carry no job of their own and read jobs[current], so current may move only when a
// job has ended, just before next_job.
static int job_count, current, failures;
static GtkWidget *window, *view;
static char *truth_script;

static void next_job(void);

// Ends the current job early. The message is printed before current moves on, so it names the page
// that failed.
static gboolean fail_job(const char *what) {
  fprintf(stderr, "[render-screens] %s: %s\n", jobs[current].html, what);
  failures++;
  current++;
  next_job();
  return G_SOURCE_REMOVE;
}

static void snapshot_done(GObject *source, GAsyncResult *res, gpointer data) {
  (void)data;
  GError *err = NULL;
  cairo_surface_t *surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, &err);
  if (!surface) {
    fail_job(err ? err->message : "no snapshot");
    return;
  }
  // A failed write is counted, but the run still goes on to the next job.
  if (cairo_surface_write_to_png(surface, jobs[current].png) != CAIRO_STATUS_SUCCESS) failures++;
  cairo_surface_destroy(surface);
  current++;
  next_job();
}

// Saves the script's result as the JSON, then asks for the picture, so text and PNG come from the
// same loaded page.
static void truth_done(GObject *source, GAsyncResult *res, gpointer data) {
  (void)data;
  GError *err = NULL;
  JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &err);
  if (!value) {
    fail_job(err ? err->message : "no truth");
    return;
  }
  char *text = jsc_value_to_string(value);
  FILE *out = fopen(jobs[current].json, "w");
  if (out) {
    fputs(text, out);
    fclose(out);
  } else {
    failures++;
  }
  g_free(text);
  g_object_unref(value);
  webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               NULL, snapshot_done, NULL);
}

// Fonts load and lay out after the load event; two frames later the page is still.
static gboolean read_truth(gpointer data) {
  (void)data;
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), truth_script, -1, NULL, NULL, NULL, truth_done, NULL);
  return G_SOURCE_REMOVE;
}

static void load_changed(WebKitWebView *v, WebKitLoadEvent event, gpointer data) {
  (void)v;
  (void)data;
  // The timer fires once, because read_truth returns G_SOURCE_REMOVE.
  if (event == WEBKIT_LOAD_FINISHED) g_timeout_add(150, read_truth, NULL);
}

static gboolean load_failed(WebKitWebView *v, WebKitLoadEvent e, gchar *uri, GError *err, gpointer data) {
  (void)v;
  (void)e;
  (void)uri;
  (void)data;
  fail_job(err->message);
  // TRUE marks the failure as handled, which keeps WebKit from loading its own error page.
  return TRUE;
}

// Starts the job at current and returns while the page is still loading; the callbacks carry it on
// and call back here. Past the last job it ends the main loop.
static void next_job(void) {
  if (current >= job_count) {
    gtk_main_quit();
    return;
  }
  const Job *j = &jobs[current];
  // Size and zoom are set before the load, so the page is laid out at its final size. A width of
  // 800 at zoom 2 gives 400 CSS pixels.
  gtk_widget_set_size_request(view, j->width, j->height);
  gtk_window_resize(GTK_WINDOW(window), j->width, j->height);
  webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view), j->zoom);
  WebKitUserContentManager *scripts = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
  // One view serves all jobs, so the script of the job before must be removed or it would run in
  // this page too.
  webkit_user_content_manager_remove_all_scripts(scripts);
  if (j->script[0]) {
    WebKitUserScript *s = webkit_user_script_new(j->script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
    webkit_user_content_manager_add_script(scripts, s);
    webkit_user_script_unref(s);
  }
  // Anything with "://" is passed on as an address, query included; a plain path must be absolute
  // to be converted.
  char *uri = strstr(j->html, "://") ? g_strdup(j->html) : g_filename_to_uri(j->html, NULL, NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s jobs-file truth-script.js\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  gsize len = 0;
  char *list = NULL;
  if (!g_file_get_contents(argv[1], &list, &len, NULL) || !g_file_get_contents(argv[2], &truth_script, &len, NULL)) {
    fprintf(stderr, "[render-screens] cannot read %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  char **lines = g_strsplit(list, "\n", -1);
  // The line count is an upper bound on jobs. The zeroed memory leaves script empty for lines with
  // six fields.
  jobs = calloc(g_strv_length(lines) + 1, sizeof(Job));
  for (char **l = lines; *l; ++l) {
    char **f = g_strsplit(*l, "\t", -1);
    const guint n = g_strv_length(f);
    // Blank lines, such as the one after a final newline, split into no fields and are skipped. A
    // tab inside the script would make an eighth field and drop the line.
    if (n == 6 || n == 7) {
      Job *j = &jobs[job_count++];
      g_strlcpy(j->html, f[0], sizeof j->html);
      g_strlcpy(j->png, f[1], sizeof j->png);
      g_strlcpy(j->json, f[2], sizeof j->json);
      j->width = atoi(f[3]);
      j->height = atoi(f[4]);
      // Reads a point as the decimal sign in any locale, which atof would not do after gtk_init
      // sets the user's locale.
      j->zoom = g_ascii_strtod(f[5], NULL);
      if (n == 7) g_strlcpy(j->script, f[6], sizeof j->script);
    }
    g_strfreev(f);
  }
  g_strfreev(lines);

  window = gtk_offscreen_window_new();
  view = webkit_web_view_new();
  WebKitSettings *settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_enable_smooth_scrolling(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  // Both handlers must be connected before the first next_job, as they drive the chain of steps.
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), NULL);
  g_signal_connect(view, "load-failed", G_CALLBACK(load_failed), NULL);
  gtk_widget_show_all(window);
  next_job();
  gtk_main();
  fprintf(stderr, "[render-screens] %d screens, %d failed\n", job_count, failures);
  return failures ? 1 : 0;
}
