#include "framework/gtk/gtk_view.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/app.h"
#include "framework/bridge_js/bridge_scripts.h"
#include "framework/browser_args.h"
#include "framework/posted_call.h"
#include "framework/render_hidden.h"
#include "framework/gtk/gtk_activation.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_page_requests.h"
#include "framework/gtk/gtk_urls.h"
#include "framework/gtk/gtk_web_process.h"
#include "framework/invoke_key.h"
#include "framework/startup_timeline.h"

namespace norlet::framework {

using namespace platform;

namespace {

constexpr const char* kMessageHandler = "norlet";
// Where a window that renders while hidden waits: beyond any screen's edge.
constexpr int kOffscreen = -3000;
// How often, and how many times, to look whether the manager has let go of
// a withdrawn window.
constexpr guint kReleaseCheckMs = 10;
constexpr int kReleaseChecks = 100;

GtkView* self_of(gpointer data) { return static_cast<GtkView*>(data); }

bool desk_level(const Desktop& desk, Hwnd h) { return desk.get_prop(h, kDeskLevelProp).value_or(0) != 0; }

// Parked where no monitor shows it: a window manager would clamp such a
// place back onto the screen.
bool off_every_monitor(const Desktop& desk, const Rect& r) {
  if (r.empty()) return false;
  auto monitors = desk.monitors();
  return !monitors.empty() &&
         std::none_of(monitors.begin(), monitors.end(), [&](const Monitor& m) { return rects_overlap(m.rect, r); });
}

// A withdrawn window is the root's child again and has no WM_STATE.
bool released_by_manager(GtkWidget* window) {
  GdkWindow* g = gtk_widget_get_window(window);
  if (!g || !GDK_IS_X11_WINDOW(g)) return true;
  Display* x = GDK_WINDOW_XDISPLAY(g);
  ::Window root = 0, parent = 0, *kids = nullptr;
  unsigned count = 0;
  gdk_x11_display_error_trap_push(gdk_window_get_display(g));
  bool ok = XQueryTree(x, GDK_WINDOW_XID(g), &root, &parent, &kids, &count);
  gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(g));
  if (kids) XFree(kids);
  return !ok || parent == root;
}

// An override-redirect window is placed where it asks and never managed;
// the change takes effect at the next map.
void set_unmanaged(GtkWidget* window, bool on) {
  gtk_widget_realize(window);
  if (GdkWindow* g = gtk_widget_get_window(window)) gdk_window_set_override_redirect(g, on);
}

void add_script(WebKitUserContentManager* ucm, const std::string& source) {
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
}

// An answer may be produced on a worker thread; WebKit objects are touched on
// the main thread only.
struct ReplySlot {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

std::shared_ptr<ReplySlot> hold_reply(App& app, WebKitScriptMessageReply* reply, JSCContext* context) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  return std::shared_ptr<ReplySlot>(new ReplySlot{reply, context}, [&app](ReplySlot* slot) {
    auto drop = [slot] {
      webkit_script_message_reply_unref(slot->reply);
      g_object_unref(slot->context);
      delete slot;
    };
    if (app.loop().on_main_thread()) drop();
    else app.post_main(drop);
  });
}

void send_reply(const std::shared_ptr<ReplySlot>& slot, const std::string& text) {
  JSCValue* value = jsc_value_new_string(slot->context, text.c_str());
  webkit_script_message_reply_return_value(slot->reply, value);
  g_object_unref(value);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* v = self_of(data);
  auto window = v->window.lock();
  if (!window || !jsc_value_is_string(value)) {
    std::fprintf(stderr, "[bridge] malformed call dropped from %s\n", v->label.c_str());
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  std::string message = text ? text : "";
  g_free(text);
  App& app = v->backend.app();
  auto slot = hold_reply(app, reply, jsc_value_get_context(value));
  std::string origin = gtk_urls::origin_of(webkit_web_view_get_uri(v->web));
  app.handle_page_message(*window, origin, message, [&app, slot](Answer answer) {
    std::string envelope = answer_envelope(answer.ok, answer_text(answer));
    if (app.loop().on_main_thread()) send_reply(slot, envelope);
    else app.post_main([slot, envelope] { send_reply(slot, envelope); });
  });
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A page's own blob (a file it built, e.g. a long image) is saved, never shown.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && gtk_urls::own_blob(uri)) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  // New windows are made by the program, never by a page.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !gtk_urls::allowed_navigation(uri)) {
    std::fprintf(stderr, "[gtk] navigation refused in %s: %s\n", self_of(data)->label.c_str(), uri ? uri : "");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void on_load_changed(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
  auto* v = self_of(data);
  // Scripts sent before the first document run in it once it is there.
  if (event == WEBKIT_LOAD_COMMITTED && std::exchange(v->committed, true)) v->evals->document_replaced();
  if (event == WEBKIT_LOAD_FINISHED) v->evals->document_loaded();
  auto window = v->window.lock();
  if (!window || window->closed()) return;
  if (event == WEBKIT_LOAD_COMMITTED) {
    std::string path = gtk_urls::path_and_query(webkit_web_view_get_uri(web));
    window->set_url(path.substr(1));
  }
  if (event == WEBKIT_LOAD_STARTED) v->backend.app().page_loaded(*window, PageLoadPhase::Started);
  if (event == WEBKIT_LOAD_FINISHED) {
    note_startup_stage(kFirstLoadStage);
    v->backend.app().page_loaded(*window, PageLoadPhase::Finished);
  }
}

}  // namespace

namespace {

void request_close(GtkView* v) {
  if (auto window = v->window.lock(); window && !window->closed()) v->backend.app().window_close_requested(*window);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  request_close(self_of(data));
  return TRUE;  // the framework decides and destroys the window itself
}

// The pointer as the desktop model's pollers read it (cursor position and
// button state). The window pressed keeps the pointer until the release, so
// its events alone follow a drag wherever it goes.
int button_vk(guint button) {
  switch (button) {
    case 1: return kVkLButton;
    case 2: return kVkMButton;
    case 3: return kVkRButton;
    default: return 0;
  }
}

void pointer_to_model(GtkView* v, double x_root, double y_root, GdkModifierType state) {
  auto& desk = v->backend.app().desktop();
  desk.set_cursor_pos({static_cast<int>(x_root), static_cast<int>(y_root)});
  desk.set_key_down(kVkLButton, state & GDK_BUTTON1_MASK);
  desk.set_key_down(kVkMButton, state & GDK_BUTTON2_MASK);
  desk.set_key_down(kVkRButton, state & GDK_BUTTON3_MASK);
}

void button_to_model(GtkView* v, const GdkEventButton* event, bool down) {
  pointer_to_model(v, event->x_root, event->y_root, static_cast<GdkModifierType>(event->state));
  if (int vk = button_vk(event->button)) v->backend.app().desktop().set_key_down(vk, down);
}

gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->type == GDK_BUTTON_PRESS) {
    self_of(data)->last_press = GtkView::Press{event->button, static_cast<gint>(event->x_root),
                                               static_cast<gint>(event->y_root), event->time};
    button_to_model(self_of(data), event, true);
    if (self_of(data)->keyboard_held) self_of(data)->release_keyboard(event->time);
  }
  return FALSE;
}

gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  button_to_model(self_of(data), event, false);
  return FALSE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  pointer_to_model(self_of(data), event->x_root, event->y_root, static_cast<GdkModifierType>(event->state));
  return FALSE;
}

// Real moves and resizes go back into the model as the framework's events.
gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* v = self_of(data);
  auto window = v->window.lock();
  // The off-screen place is ours, not a move the model should hear of.
  if (!window || window->closed() || !v->rendered || v->rendered->offscreen) return FALSE;
  int x = 0, y = 0, w = 0, h = 0;
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  gtk_window_get_size(GTK_WINDOW(widget), &w, &h);
  auto& r = *v->rendered;
  bool moved = x != r.x || y != r.y;
  bool resized = w != r.width || h != r.height;
  if (!moved && !resized) return FALSE;
  r.x = x, r.y = y, r.width = w, r.height = h;
  std::uint32_t flags = kSwpNoZOrder | kSwpNoActivate | (moved ? 0 : kSwpNoMove) | (resized ? 0 : kSwpNoSize);
  App& app = v->backend.app();
  app.desktop().set_window_pos(v->hwnd, 0, x, y, w, h, flags);
  if (moved) {
    app.window_event(*window, WindowEventKind::Moved);
    window->emit(kWindowMovedEvent, Json{{"x", x}, {"y", y}});
  }
  if (resized) {
    app.window_event(*window, WindowEventKind::Resized);
    window->emit(kWindowResizedEvent, Json{{"width", w}, {"height", h}});
  }
  return FALSE;
}

gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
  auto* v = self_of(data);
  auto window = v->window.lock();
  if (!window || window->closed() || !v->rendered || v->rendered->offscreen) return FALSE;
  bool in = event->in != 0;
  if (v->rendered->focused == in) return FALSE;
  v->rendered->focused = in;
  App& app = v->backend.app();
  Hwnd fg = app.desktop().foreground();
  // A window the model keeps from activation never takes the model's foreground.
  bool no_activate = app.desktop().ex_style(v->hwnd) & kWsExNoActivate;
  if (in && fg != v->hwnd && !no_activate) app.desktop().set_foreground(v->hwnd);
  if (!in && fg == v->hwnd) app.desktop().set_foreground(0);
  app.window_event(*window, in ? WindowEventKind::Focused : WindowEventKind::Blurred);
  window->emit(kWindowFocusEvent, Json(in));
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* v = self_of(data);
  auto window = v->window.lock();
  if (!window || window->closed() || !v->rendered) return FALSE;
  auto& desk = v->backend.app().desktop();
  if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
    bool iconified = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    v->rendered->minimized = iconified;
    if (iconified && !desk.is_iconic(v->hwnd)) {
      // The manager's minimise (its show-desktop among them) is the minimise
      // a window's procedure may refuse; a refused one is undone on screen.
      desk.send_message(v->hwnd, kWmSysCommand, kScMinimize, 0);
      if (!desk.is_iconic(v->hwnd)) v->backend.render_later(v->hwnd);
    } else if (!iconified && desk.is_iconic(v->hwnd)) {
      desk.show_window(v->hwnd, kSwRestore);
    }
  }
  if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
    bool maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    v->rendered->maximized = maximized;
    if (maximized != desk.is_zoomed(v->hwnd)) desk.show_window(v->hwnd, maximized ? kSwShowMaximized : kSwRestore);
  }
  return FALSE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* v = self_of(data);
  if (v->group) return v->group->process_ended(reason);
  std::fprintf(stderr, "[gtk] web process of %s ended (%d)\n", v->label.c_str(), static_cast<int>(reason));
}

GdkRGBA to_gdk(const Rgba& c) { return GdkRGBA{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0}; }

}  // namespace

GtkView::GtkView(GtkBackend& b, std::shared_ptr<Window> w)
    : backend(b), window(w), label(w->label()), hwnd(w->hwnd()), options(w->options()) {}

GtkView::~GtkView() { destroy(); }

void GtkView::add_scripts(const std::vector<std::string>& init_scripts) {
  App& app = backend.app();
  auto w = window.lock();
  if (!w || !ucm) return;
  const auto& scripts = app.context().bridge_scripts;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    add_script(ucm, i == 0 ? bind_core_bridge(scripts[0], app.invoke_key(), w->token(), label) : scripts[i]);
  }
  add_script(ucm, drag_script());
  for (const auto& s : init_scripts) add_script(ucm, s);
}

void GtkView::replace_scripts(const std::vector<std::string>& init_scripts) {
  if (!ucm) return;
  webkit_user_content_manager_remove_all_scripts(ucm);
  add_scripts(init_scripts);
}

void GtkView::build(WebProcessGroup& process_group, bool automation) {
  auto w = window.lock();
  ucm = webkit_user_content_manager_new();
  add_scripts(w->init_scripts());
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kMessageHandler, nullptr);
  g_signal_connect(ucm, (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(on_message), this);

  const auto features = web_view_features(options.browser_args);
  const bool webgl = features.webgl;
  // Without it the view starts only muted media unasked, and an alarm's play() is refused.
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
      "autoplay", features.sound_without_gesture ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr);
  if (automation) {
    web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", process_group.context(), "settings",
                                       process_group.settings(webgl), "user-content-manager", ucm,
                                       "is-controlled-by-automation", TRUE, "website-policies", policies, nullptr));
  } else {
    web = process_group.new_view(ucm, webgl, policies);
    group = &process_group;
    group->join(this);
  }
  g_object_unref(policies);

  gtk_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(gtk_window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(gtk_window), options.width, options.height);
  if (options.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(gtk_window))) {
      gtk_widget_set_visual(gtk_window, visual);
    }
    gtk_widget_set_app_paintable(gtk_window, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(web, &clear);
  }
  if (options.background) {
    GdkRGBA c = to_gdk(*options.background);
    webkit_web_view_set_background_color(web, &c);
  }
  gtk_container_add(GTK_CONTAINER(gtk_window), GTK_WIDGET(web));

  g_signal_connect(web, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(web, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(web, "button-press-event", G_CALLBACK(on_press), this);
  g_signal_connect(web, "button-release-event", G_CALLBACK(on_release), this);
  g_signal_connect(web, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(web, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect_swapped(web, "close", G_CALLBACK(+[](gpointer data) { request_close(self_of(data)); }), this);
  g_signal_connect(gtk_window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(gtk_window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(gtk_window, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(gtk_window, "focus-out-event", G_CALLBACK(on_focus), this);
  g_signal_connect(gtk_window, "window-state-event", G_CALLBACK(on_window_state), this);
  connect_page_requests(*this);
  gtk_widget_show(GTK_WIDGET(web));
}

void GtkView::load(const std::string& uri) {
  if (web) webkit_web_view_load_uri(web, uri.c_str());
}

void GtkView::reload_page() {
  if (auto w = window.lock(); w && !w->closed()) load(gtk_urls::page_url(w->url()));
}

void GtkView::show_crash_page() {
  auto w = window.lock();
  if (!web || !w || w->closed()) return;
  std::string uri = gtk_urls::page_url(w->url());
  webkit_web_view_load_alternate_html(web, web_process_error_page(), uri.c_str(), uri.c_str());
}

void GtkView::render() {
  auto w = window.lock();
  if (!w || w->closed() || !gtk_window) return;
  auto& model = backend.app().desktop();
  auto s = model.state(hwnd);
  if (!s) return;
  Rendered want;
  want.visible = s->style & kWsVisible;
  want.minimized = s->style & kWsMinimize;
  want.maximized = s->style & kWsMaximize;
  want.keep_above = s->ex_style & kWsExTopmost;
  const bool desk = desk_level(model, hwnd);
  // Desk level is the bottom of the model's z-order, under nothing but the
  // desktop's own windows and other desk-level windows: the manager's
  // keep-below for each of them. Other windows never sink below the widgets.
  auto z = model.z_order();
  auto at = std::find(z.begin(), z.end(), hwnd);
  bool bottom_run = at != z.end() && std::all_of(std::next(at), z.end(), [&](Hwnd h) {
    return model.desktop_layer(h) || desk_level(model, h) || !model.is_visible(h);
  });
  want.keep_below = !want.keep_above && bottom_run && (desk || options.always_on_bottom);
  want.no_activate = s->ex_style & kWsExNoActivate;
  want.decorated = (s->style & kWsCaption) == kWsCaption;
  want.skip_taskbar = s->ex_style & kWsExToolWindow;
  want.focused = model.foreground() == hwnd;
  want.x = s->rect.left, want.y = s->rect.top;
  want.width = s->rect.width(), want.height = s->rect.height();
  want.title = s->title;
  // Without a window manager nothing clamps a window back onto the screen
  // and nothing iconifies it: it stays a plain window wherever it is put.
  const bool managed_desktop = backend.window_manager_running();
  want.offscreen = want.visible ? managed_desktop && off_every_monitor(model, s->rect)
                                : model.get_prop(hwnd, kRenderHiddenProp).value_or(0) != 0;
  // Off screen it stays out of the taskbar and never takes the focus.
  if (want.offscreen) want.skip_taskbar = want.no_activate = true, want.focused = false;
  want.sticky = desk && !want.offscreen;
  want.held = want.visible && !want.offscreen && held_through_show_desktop && backend.manager_showing_desktop_;
  want.unmanaged = managed_desktop && (want.offscreen || want.held);

  GtkWindow* gw = GTK_WINDOW(gtk_window);
  bool first = !rendered;
  Rendered have = rendered.value_or(Rendered{});
  rendered = want;

  if (first || want.title != have.title) gtk_window_set_title(gw, want.title.c_str());
  if (first || want.decorated != have.decorated) gtk_window_set_decorated(gw, want.decorated);
  if (first || want.skip_taskbar != have.skip_taskbar) {
    gtk_window_set_skip_taskbar_hint(gw, want.skip_taskbar);
    gtk_window_set_skip_pager_hint(gw, want.skip_taskbar);
  }
  if (first || want.keep_above != have.keep_above) gtk_window_set_keep_above(gw, want.keep_above);
  if (first || want.keep_below != have.keep_below) gtk_window_set_keep_below(gw, want.keep_below);
  if (first || want.sticky != have.sticky) {
    if (want.sticky) gtk_window_stick(gw);
    else gtk_window_unstick(gw);
  }
  if (first || want.no_activate != have.no_activate) {
    gtk_window_set_accept_focus(gw, !want.no_activate && !keyboard_held);
    if (want.no_activate) gtk_window_set_focus_on_map(gw, FALSE);
  }
  // Limits set on the built window replace the ones it was built with.
  auto limits = w->size_limits();
  bool limits_changed = limits.resizable != options.resizable || limits.min_width != options.min_width ||
                        limits.min_height != options.min_height;
  options.resizable = limits.resizable;
  options.min_width = limits.min_width;
  options.min_height = limits.min_height;
  bool geometry = first || limits_changed || want.x != have.x || want.y != have.y || want.width != have.width ||
                  want.height != have.height;
  if (geometry) {
    GdkGeometry hints{};
    int mask = 0;
    if (!options.resizable) {
      hints.min_width = hints.max_width = want.width;
      hints.min_height = hints.max_height = want.height;
      mask = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
    } else {
      if (options.min_width || options.min_height) {
        hints.min_width = options.min_width.value_or(1);
        hints.min_height = options.min_height.value_or(1);
        mask |= GDK_HINT_MIN_SIZE;
      }
      if (options.max_width || options.max_height) {
        hints.max_width = options.max_width.value_or(G_MAXINT);
        hints.max_height = options.max_height.value_or(G_MAXINT);
        mask |= GDK_HINT_MAX_SIZE;
      }
    }
    gtk_window_set_geometry_hints(gw, nullptr, &hints, static_cast<GdkWindowHints>(mask));
    if (!want.offscreen) gtk_window_move(gw, want.x, want.y);
    if (want.width > 0 && want.height > 0) gtk_window_resize(gw, want.width, want.height);
  }
  // Shown in front of another program, a window takes the keyboard only
  // as the foreground lock would let it.
  const bool present = want.visible && want.focused && (first || !have.focused || want.visible != have.visible);
  gtk_activation::Verdict verdict;
  if (present) {
    gtk_widget_realize(gtk_window);
    verdict = gtk_activation::may_activate(gtk_window);
    if (!verdict.allowed) std::fprintf(stderr, "[gtk] %s shown without the keyboard: another program has it\n", label.c_str());
  }
  const bool unmanaged = want.unmanaged;
  const bool had_unmanaged = !first && have.unmanaged;
  if (first || want.visible != have.visible || want.offscreen != have.offscreen || want.unmanaged != have.unmanaged) {
    const bool was_mapped = !first && (have.visible || have.offscreen);
    if (release_wait) g_source_remove(std::exchange(release_wait, 0));
    // Override-redirect changes only take effect at a map.
    if (was_mapped && unmanaged != had_unmanaged) gtk_widget_hide(gtk_window);
    if (unmanaged && want.offscreen && was_mapped && !had_unmanaged) {
      // A managed window going off screen is withdrawn: mapped again out of
      // the manager's hands it raced the manager and GTK's configure
      // bookkeeping. Its page keeps running, without animation frames.
    } else if (unmanaged && was_mapped && !had_unmanaged) {
      // The manager lets go of a withdrawn window in its own time, putting
      // it back on the root where its frame was; mapped before that, it
      // would stay there.
      release_checks = 0;
      release_wait = g_timeout_add(kReleaseCheckMs, +[](gpointer data) -> gboolean {
        auto* v = self_of(data);
        if (!released_by_manager(v->gtk_window) && ++v->release_checks < kReleaseChecks) return G_SOURCE_CONTINUE;
        v->release_wait = 0;
        v->map_unmanaged();
        return G_SOURCE_REMOVE;
      }, this);
    } else if (unmanaged) {
      map_unmanaged();
    } else if (had_unmanaged) {
      set_unmanaged(gtk_window, false);
    }
    if (unmanaged) {
      // mapped by map_unmanaged
    } else if (want.offscreen) {
      // Mapped, so its page keeps its animation frames, where nobody sees it.
      // Hidden and shown again here, an unmanaged window's late unmap would
      // read as an iconify where no manager says what hidden means.
      gtk_window_set_focus_on_map(gw, FALSE);
      gtk_window_move(gw, kOffscreen, kOffscreen);
      gtk_widget_show(gtk_window);
      gtk_window_move(gw, kOffscreen, kOffscreen);
    } else if (want.visible) {
      // Unmapped here, so these go into the hints the manager reads at the
      // map: the manager forgot what it was told while the window was not
      // its own.
      if (had_unmanaged) {
        gtk_window_set_keep_above(gw, want.keep_above);
        gtk_window_set_keep_below(gw, want.keep_below);
        if (want.sticky) gtk_window_stick(gw);
        else gtk_window_unstick(gw);
      }
      const bool keyboard = want.focused && !want.no_activate && verdict.allowed;
      gtk_window_set_focus_on_map(gw, keyboard);
      // The managers' focus-stealing prevention differs; a window that
      // refuses the keyboard (input hint off, user time 0) gets none from
      // any of them. A frameless keep-above window out of the taskbar is a
      // notice: mapped as one, no manager stacks it under the focused window.
      const bool as_notice = !keyboard && want.keep_above && want.skip_taskbar && !want.decorated;
      if (as_notice != notice) {
        notice = as_notice;
        gtk_window_set_type_hint(gw, notice ? GDK_WINDOW_TYPE_HINT_NOTIFICATION : GDK_WINDOW_TYPE_HINT_NORMAL);
      }
      keyboard_held = !keyboard && !want.no_activate;
      gtk_window_set_accept_focus(gw, !want.no_activate && !keyboard_held);
      gtk_widget_realize(gtk_window);
      if (!keyboard) gdk_x11_window_set_user_time(gtk_widget_get_window(gtk_window), 0);
      gtk_window_move(gw, want.x, want.y);
      gtk_widget_show(gtk_window);
      gtk_window_move(gw, want.x, want.y);
    } else {
      gtk_widget_hide(gtk_window);
    }
  }
  if (want.minimized != have.minimized) {
    if (want.minimized) gtk_window_iconify(gw);
    else gtk_window_deiconify(gw);
  }
  if (want.maximized != have.maximized) {
    if (want.maximized) gtk_window_maximize(gw);
    else gtk_window_unmaximize(gw);
  }
  if (present && verdict.allowed) {
    if (keyboard_held) release_keyboard(verdict.time);
    else gtk_window_present_with_time(gw, verdict.time);
  }
}

void GtkView::release_keyboard(guint32 time) {
  keyboard_held = false;
  if (!gtk_window || !rendered || rendered->no_activate) return;
  gtk_window_set_accept_focus(GTK_WINDOW(gtk_window), TRUE);
  gtk_window_present_with_time(GTK_WINDOW(gtk_window), time);
}

void GtkView::map_unmanaged() {
  if (!gtk_window || !rendered) return;
  const auto& r = *rendered;
  if (!r.unmanaged) return;
  GtkWindow* gw = GTK_WINDOW(gtk_window);
  set_unmanaged(gtk_window, true);
  // Mapped, so its page keeps its animation frames; off screen nobody sees it.
  const int x = r.offscreen ? kOffscreen : r.x, y = r.offscreen ? kOffscreen : r.y;
  gtk_window_set_focus_on_map(gw, FALSE);
  gtk_window_move(gw, x, y);
  gtk_widget_show(gtk_window);
  if (GdkWindow* g = gtk_widget_get_window(gtk_window)) gdk_window_move(g, x, y);
}

bool GtkView::begin_move_drag() {
  if (!gtk_window || !last_press || last_press->button != 1) return false;
  gtk_window_begin_move_drag(GTK_WINDOW(gtk_window), static_cast<gint>(last_press->button), last_press->x_root,
                             last_press->y_root, last_press->time);
  return true;
}

std::uint64_t PendingEvals::add(Done done) {
  waiting_.emplace(++next_, std::move(done));
  return next_;
}

void PendingEvals::answer(std::uint64_t id, bool ok, std::string text) {
  auto it = waiting_.find(id);
  if (it == waiting_.end()) return;
  Done done = std::move(it->second);
  waiting_.erase(it);
  in_doubt_.erase(id);
  done(ok, std::move(text));
}

void PendingEvals::document_replaced() {
  for (const auto& [id, done] : waiting_) in_doubt_.insert(id);
}

void PendingEvals::document_loaded() {
  std::vector<Done> failed;
  for (auto id : std::exchange(in_doubt_, {})) {
    if (auto it = waiting_.find(id); it != waiting_.end()) {
      failed.push_back(std::move(it->second));
      waiting_.erase(it);
    }
  }
  for (auto& done : failed) done(false, "the page navigated before the script answered");
}

void GtkView::destroy() {
  if (!gtk_window) return;
  if (release_wait) g_source_remove(std::exchange(release_wait, 0));
  if (group) group->leave(this);
  group = nullptr;
  g_signal_handlers_disconnect_by_data(ucm, this);
  g_signal_handlers_disconnect_by_data(web, this);
  g_signal_handlers_disconnect_by_data(gtk_window, this);
  webkit_user_content_manager_unregister_script_message_handler(ucm, kMessageHandler);
  gtk_widget_destroy(gtk_window);
  g_object_unref(ucm);
  gtk_window = nullptr;
  web = nullptr;
  ucm = nullptr;
}

}  // namespace norlet::framework
