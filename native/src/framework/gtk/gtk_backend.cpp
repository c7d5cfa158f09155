#include "framework/gtk/gtk_backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <optional>
#include <string>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/app.h"
#include "framework/asset_range.h"
#include "framework/gtk/gtk_page_requests.h"
#include "framework/bridge_js/bridge_scripts.h"
#include "framework/gtk/gtk_loop.h"
#include "framework/gtk/gtk_off_screen.h"
#include "framework/gtk/gtk_desktop_services.h"
#include "framework/gtk/gtk_urls.h"
#include "framework/gtk/engine_allocator.h"
#include "framework/gtk/gtk_process_probe.h"
#include "framework/gtk/gtk_view.h"
#include "framework/gtk/gtk_web_process.h"
#include "framework/off_screen.h"
#include "framework/posted_call.h"
#include "framework/render_hidden.h"
#include "framework/web_process_env.h"
#include "framework/startup_timeline.h"
#include "platform/folders.h"

namespace norlet::framework {

using namespace platform;

namespace {

using gtk_urls::kScheme;
using gtk_urls::page_url;

bool env_is(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, value) == 0;
}

// ---- asset scheme ------------------------------------------------------------

struct SchemeData {
  GtkBackend* backend;
};

void finish_request(WebKitURISchemeRequest* request, const AssetReply& reply) {
  GBytes* bytes = g_bytes_new(reply.body.data(), reply.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(reply.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(reply.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, reply.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", reply.content_type.c_str());
  // Readers of a byte range check the length of the part they were sent.
  soup_message_headers_set_content_length(headers, static_cast<goffset>(reply.body.size()));
  for (auto& [name, value] : reply.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* backend = static_cast<GtkBackend*>(data);
  App& app = backend->app();
  if (const char* path = webkit_uri_scheme_request_get_path(request); path && std::strcmp(path, kPostedCallPath) == 0) {
    GtkView::answer_posted_call(*backend, request);
    return;
  }
  note_startup_stage("asset request");
  std::string target = gtk_urls::path_and_query(webkit_uri_scheme_request_get_uri(request));
  std::optional<std::string> range;
  if (SoupMessageHeaders* asked = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* value = soup_message_headers_get_one(asked, "Range")) range = value;
  }
  if (!app.context().assets.serve) {
    finish_request(request, {500, "text/plain", {{"Access-Control-Allow-Origin", kAppOrigin}}, "asset not found: " + target});
    return;
  }
  // Decompressing the big libraries takes a while: do it off the main thread.
  g_object_ref(request);
  app.runtime().spawn_blocking([&app, request, target, range] {
    auto reply = std::make_shared<AssetReply>(with_byte_range(app.context().assets.serve(target, kAppOrigin), range));
    if (!app.post_main([request, reply] {
          finish_request(request, *reply);
          g_object_unref(request);
        })) {
      // The loop is gone; the request dies with the process.
    }
  });
}

}  // namespace

// ---- creation ------------------------------------------------------------------

// Blocks from this size on are mapped apart in the program's own process.
constexpr int kOwnMmapThreshold = 1 << 20;

GtkBackend::GtkBackend() = default;

std::expected<std::unique_ptr<GtkBackend>, std::string> GtkBackend::create() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return std::unexpected("no X display: DISPLAY is not set");
  // Web processes inherit it; set here, before GTK or anything else starts a thread.
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  // Our own process, unlike them, keeps large blocks (a posted file, its
  // entries, a capture) in mappings of their own, given back when freed:
  // glibc would otherwise raise its threshold after the first such block and
  // keep the later ones in the heap, resident after they are freed.
  if (!tunables || !std::strstr(tunables, "glibc.malloc.mmap_threshold")) mallopt(M_MMAP_THRESHOLD, kOwnMmapThreshold);
  setenv("GLIBC_TUNABLES", web_process_tunables(tunables ? tunables : "").c_str(), 1);
  if (!set_engine_scavenge_period(kProgramScavengePeriodMs))
    std::fprintf(stderr, "[gtk] the engine's allocator has no scavenge period to set\n");
  // Global shortcuts and window placement speak X11 directly.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(std::string("cannot open the X display ") + display);
  }
  note_startup_stage("gtk init");
  std::unique_ptr<GtkBackend> backend(new GtkBackend());
  backend->automation_ = env_is("NORLET_AUTOMATION", "1");
  const char* channel = std::getenv("NORLET_TEST_CHANNEL");
  backend->test_channel_ = channel && *channel;
  return backend;
}

GtkBackend::~GtkBackend() {
  if (app_) set_off_screen_wait(*app_, nullptr);
  for (auto& [label, v] : views_) v->destroy();
  views_.clear();
  shell_.reset();
  own_groups_.clear();
  shared_group_.reset();
}

std::unique_ptr<MainLoop> GtkBackend::make_loop() { return std::make_unique<GtkLoop>(); }

void GtkBackend::attach(App& app) {
  app_ = &app;
  shell_ = std::make_unique<GtkDesktopServices>(app);
  // Model changes can come from any thread and in bursts: render each window
  // once per main-loop turn.
  app.desktop().set_observer([this](Hwnd hwnd) { model_changed(hwnd); });
  set_off_screen_wait(app, [this](const std::vector<std::shared_ptr<Window>>& windows,
                                  std::chrono::steady_clock::time_point deadline) {
    return wait_off_screen(windows, deadline);
  });
  // The first window's web process starts now, while the rest of the start-up
  // and the setup step run; a WebDriver session needs the context before any
  // window too.
  group_for(WindowOptions{}).warm_up();
  note_startup_stage("web process started");
}

DesktopServices& GtkBackend::desktop_services() { return *shell_; }

bool GtkBackend::window_manager_running() const {
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen || !GDK_IS_X11_SCREEN(screen)) return false;
  const char* name = gdk_x11_screen_get_window_manager_name(GDK_X11_SCREEN(screen));
  return name && std::strcmp(name, "unknown") != 0;
}

void GtkBackend::model_changed(std::uint64_t hwnd) {
  {
    std::lock_guard lock(pending_mutex_);
    if (!pending_sync_.insert(hwnd).second) return;
  }
  app_->post_main([this, hwnd] {
    {
      std::lock_guard lock(pending_mutex_);
      pending_sync_.erase(hwnd);
    }
    // A desk-level window's keep-below depends on what lies beneath it in
    // the model, which any window's move can change.
    auto& d = app_->desktop();
    for (auto& [label, v] : views_) {
      if (v->hwnd == hwnd || d.get_prop(v->hwnd, kDeskLevelProp).value_or(0) != 0) v->render();
    }
  });
}

bool GtkBackend::wait_off_screen(const std::vector<std::shared_ptr<Window>>& windows,
                                 std::chrono::steady_clock::time_point deadline) {
  // The model's state onto the real windows now, rather than on a later turn
  // of the loop, and into the server.
  auto render = [this, windows] {
    std::vector<std::uint64_t> xids;
    for (const auto& w : windows) {
      auto* v = w ? view(w->label()) : nullptr;
      if (!v || v->window.lock() != w) continue;
      v->render();
      if (auto xid = gtk_off_screen::xid_of(v->gtk_window)) xids.push_back(xid);
    }
    gtk_off_screen::sync_display();
    return xids;
  };
  std::vector<std::uint64_t> xids;
  if (app_->loop().on_main_thread()) {
    xids = render();
  } else {
    auto rendered = run_on_main(app_->loop(), render);
    if (rendered.wait_until(deadline) != std::future_status::ready) return false;
    try {
      xids = rendered.get();
    } catch (const std::future_error&) {
      return true;  // the loop has ended, and its windows with it
    }
  }
  return gtk_off_screen::wait_unmapped(xids, deadline);
}

void GtkBackend::setup_context(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kScheme, on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  webkit_web_context_set_sandbox_enabled(context, FALSE);
  connect_downloads(context, *this);
  if (test_channel_) {
    if (auto dir = process_probe_dir()) webkit_web_context_set_web_extensions_directory(context, dir->c_str());
  }
  if (automation_) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
      auto* self = static_cast<GtkBackend*>(data);
      WebKitApplicationInfo* info = webkit_application_info_new();
      webkit_application_info_set_name(info, self->app_->package_info().name.c_str());
      const auto& v = self->app_->package_info().version;
      webkit_application_info_set_version(info, static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                          static_cast<guint64>(v.patch));
      webkit_automation_session_set_application_info(session, info);
      webkit_application_info_unref(info);
      g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
        auto* self = static_cast<GtkBackend*>(data);
        static int next = 1;
        WindowOptions o;
        o.label = "automation-" + std::to_string(next++);
        o.url = "about:blank";
        o.title = self->app_->package_info().name;
        auto w = self->app_->build_window(o);
        if (!w) {
          std::fprintf(stderr, "[gtk] automation window failed: %s\n", w.error().c_str());
          return nullptr;
        }
        auto* v = self->view((*w)->label());
        return v ? v->web : nullptr;
      }), self);
    }), this);
  }
}

WebProcessGroup& GtkBackend::new_group(const std::string& dir, bool keep_warm) {
  // Local storage keeps the session token in files WebKit makes readable by
  // all; a folder only we can enter keeps them ours. A folder that cannot be
  // made costs the storage, never the start.
  if (auto made = platform::make_private_dir(dir); !made)
    std::fprintf(stderr, "[gtk] web view storage folder: %s\n", made.error().c_str());
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", dir.c_str(), "base-cache-directory", (dir + "/cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  setup_context(context);
  WebProcessGroup::Options options;
  options.keep_warm = keep_warm;
  // A GPU compositor per view costs tens of MiB in the shared process for
  // every window, and these pages draw nothing that needs one. A window with
  // a folder of its own (the 3D workbench draws WebGL) keeps the default.
  options.software_rendering = keep_warm;
  options.console_to_stdout = test_channel_;
  auto group = std::make_unique<WebProcessGroup>(*this, context, options);
  g_object_unref(context);
  auto& slot = keep_warm ? shared_group_ : own_groups_[dir];
  slot = std::move(group);
  return *slot;
}

WebProcessGroup& GtkBackend::group_for(const WindowOptions& options) {
  if (options.data_directory) {
    if (auto it = own_groups_.find(*options.data_directory); it != own_groups_.end()) return *it->second;
    // A folder of its own keeps its own context and process, which ends with
    // the folder's last window.
    return new_group(*options.data_directory, false);
  }
  if (!shared_group_) {
    // Every window but those with their own folder shares one origin storage,
    // and one web process kept running for the windows to come.
    auto data = local_app_data_dir(app_->config().identifier);
    if (auto made = platform::make_private_dir(data); !made)
      std::fprintf(stderr, "[gtk] data folder: %s\n", made.error().c_str());
    new_group((data / "webview").string(), true);
    note_startup_stage("web context");
  }
  return *shared_group_;
}

GtkView* GtkBackend::view(const std::string& label) const {
  auto it = views_.find(label);
  return it == views_.end() ? nullptr : it->second.get();
}

GtkView* GtkBackend::view_of(const void* web_view) const {
  if (!web_view) return nullptr;
  for (const auto& [label, v] : views_) {
    if (v && static_cast<const void*>(v->web) == web_view) return v.get();
  }
  return nullptr;
}

// ---- views ---------------------------------------------------------------------

void GtkBackend::create_view(Window& window) {
  if (views_.count(window.label())) views_[window.label()]->destroy();
  auto v = std::make_unique<GtkView>(*this, window.shared_from_this());
  v->build(group_for(window.options()), automation_);
  note_startup_stage("first view");
  auto* raw = v.get();
  views_[window.label()] = std::move(v);
  raw->render();
  raw->load(page_url(window.url()));
}

void GtkBackend::destroy_view(Window& window) {
  auto it = views_.find(window.label());
  if (it == views_.end() || it->second->window.lock().get() != &window) {
    if (it != views_.end() && it->second->window.expired()) {
      it->second->destroy();
      views_.erase(it);
    }
    return;
  }
  it->second->destroy();
  views_.erase(it);
}

void GtkBackend::sync_view(Window& window) {
  if (auto* v = view(window.label())) v->render();
}

void GtkBackend::eval(Window& window, const std::string& js) {
  if (auto* v = view(window.label())) {
    webkit_web_view_evaluate_javascript(v->web, js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

void GtkBackend::deliver_event(Window& window, const std::string& event, const Json& payload) {
  std::string js = "window.__NORLET_EVENT__&&window.__NORLET_EVENT__(" + Json(event).dump() + "," + payload.dump() + ");";
  eval(window, js);
}

void GtkBackend::navigate(Window& window, const std::string& url) {
  window.set_url(url);
  if (auto* v = view(window.label())) v->load(page_url(url));
}

void GtkBackend::replace_init_scripts(Window& window) {
  if (auto* v = view(window.label())) v->replace_scripts(window.init_scripts());
}

bool GtkBackend::start_dragging(Window& window) {
  auto* v = view(window.label());
  return v && v->begin_move_drag();
}

std::string GtkBackend::view_uri(const std::string& label) const {
  auto* v = view(label);
  if (!v) return {};
  const char* uri = webkit_web_view_get_uri(v->web);
  return uri ? uri : "";
}

// ---- test channel helpers ----------------------------------------------------

void GtkBackend::web_process_ids(std::function<void(std::map<std::string, long>)> done) {
  struct Gather {
    std::map<std::string, long> ids;
    std::size_t waiting = 0;
    std::function<void(std::map<std::string, long>)> done;
    void finish() {
      if (done) std::exchange(done, nullptr)(ids);
    }
  };
  auto gather = std::make_shared<Gather>();
  gather->done = std::move(done);
  gather->waiting = views_.size();
  if (views_.empty()) return gather->finish();
  for (auto& [label, v] : views_) {
    gather->ids[label] = 0;
    ask_web_process_id(v->web, [gather, label](long pid) {
      gather->ids[label] = pid;
      if (--gather->waiting == 0) gather->finish();
    });
  }
  // A page that never answers leaves its id unknown.
  constexpr guint kAnswerTimeoutMs = 3000;
  auto* held = new std::shared_ptr<Gather>(gather);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kAnswerTimeoutMs,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::shared_ptr<Gather>*>(data))->finish();
        return G_SOURCE_REMOVE;
      },
      held, +[](gpointer data) { delete static_cast<std::shared_ptr<Gather>*>(data); });
}

namespace {
struct Pending {
  GtkBackend::Done done;
  std::string path;
};

// The answer goes through the view's waiting list: a navigation fails what
// is still waiting there, and a late answer then finds nobody.
struct PendingEval {
  std::shared_ptr<PendingEvals> evals;
  std::uint64_t id;
};
}  // namespace

void GtkBackend::eval_async(const std::string& label, const std::string& body, Done done) {
  auto* v = view(label);
  if (!v) return done(false, "no window with label " + label);
  auto* pending = new PendingEval{v->evals, v->evals->add(std::move(done))};
  webkit_web_view_call_async_javascript_function(
      v->web, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingEval> p(static_cast<PendingEval*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          std::string message = error ? error->message : "evaluation failed";
          if (error) g_error_free(error);
          return p->evals->answer(p->id, false, message);
        }
        std::string text = "null";
        if (!jsc_value_is_undefined(value)) {
          if (char* json = jsc_value_to_json(value, 0)) {
            text = json;
            g_free(json);
          }
        }
        g_object_unref(value);
        p->evals->answer(p->id, true, text);
      },
      pending);
}

void GtkBackend::screenshot(const std::string& label, const std::string& path, Done done) {
  auto* v = view(label);
  if (!v) return done(false, "no window with label " + label);
  auto* pending = new Pending{std::move(done), path};
  webkit_web_view_get_snapshot(
      v->web, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!surface) {
          std::string message = error ? error->message : "snapshot failed";
          if (error) g_error_free(error);
          return p->done(false, message);
        }
        cairo_status_t status = cairo_surface_write_to_png(surface, p->path.c_str());
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS) return p->done(false, cairo_status_to_string(status));
        p->done(true, "null");
      },
      pending);
}

}  // namespace norlet::framework
