#include "platform/linux/desktop_source.h"

#include <glib-unix.h>
#include <glib.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "platform/linux/linux_services.h"

namespace norlet::platform::linux_desktop {

namespace {

// Events come in bursts (a drag moves a frame sixty times a second): one
// look at the display once a burst has settled this long.
constexpr guint kSettleMs = 30;
// A foreign window that names no process still belongs to another one.
constexpr std::uint32_t kUnknownForeignPid = 1;
constexpr const char* kTaskbarClass = "Shell_TrayWnd";

template <class T>
std::unique_ptr<T, decltype(&std::free)> take_reply(T* reply) {
  return {reply, &std::free};
}

xcb_atom_t intern_atom(xcb_connection_t* c, const char* name) {
  auto r = take_reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

struct DesktopSource::Impl {
  Desktop& desktop;
  DesktopSourceHooks hooks;
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t showing_desktop = XCB_ATOM_NONE, active_window = XCB_ATOM_NONE, stacking = XCB_ATOM_NONE;
  guint watch = 0, settle = 0;
  bool shown = false;
  std::map<std::uint64_t, Hwnd> mirrors;
  X11ScreenCapture lister;

  Impl(Desktop& d, DesktopSourceHooks h) : desktop(d), hooks(std::move(h)) {}
  ~Impl() {
    if (settle) g_source_remove(settle);
    if (watch) g_source_remove(watch);
    for (auto& [xid, h] : mirrors) desktop.destroy_window(h);
    if (c) xcb_disconnect(c);
  }

  std::uint32_t read_cardinal(xcb_atom_t property, xcb_atom_t type) {
    auto r = take_reply(xcb_get_property_reply(c, xcb_get_property(c, 0, root, property, type, 0, 1), nullptr));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return 0;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
  }

  void later() {
    if (settle) return;
    settle = g_timeout_add(kSettleMs, +[](gpointer data) -> gboolean {
      auto* self = static_cast<Impl*>(data);
      self->settle = 0;
      self->sync();
      return G_SOURCE_REMOVE;
    }, this);
  }

  void read_events() {
    bool changed = false, showing_changed = false, active_changed = false;
    while (auto* event = xcb_poll_for_event(c)) {
      switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
          auto* p = reinterpret_cast<xcb_property_notify_event_t*>(event);
          if (p->atom == showing_desktop) showing_changed = true;
          else if (p->atom == active_window) active_changed = true;
          else if (p->atom == stacking) changed = true;
          break;
        }
        case XCB_CONFIGURE_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_CREATE_NOTIFY:
        case XCB_REPARENT_NOTIFY: changed = true; break;
        default: break;
      }
      std::free(event);
    }
    if (changed) later();
    if (active_changed) follow_active();
    if (showing_changed) follow_showing();
  }

  void follow_showing() {
    bool now = read_cardinal(showing_desktop, XCB_ATOM_CARDINAL) != 0;
    if (now == shown) return;
    shown = now;
    std::fprintf(stderr, "[desktop-source] the window manager %s the desktop\n", now ? "shows" : "stopped showing");
    if (hooks.show_desktop) hooks.show_desktop(now);
    // The model's foreground went to the desktop; a manager that kept its
    // active window through the shown desktop says nothing new.
    if (!now) follow_active();
  }

  // The manager's active window is the model's foreground when it is
  // another program's; our own windows report their focus themselves.
  void follow_active() {
    std::uint32_t xid = read_cardinal(active_window, XCB_ATOM_WINDOW);
    if (!xid) return;
    if (mirrors.find(xid) == mirrors.end()) sync();
    adopt_active(xid);
  }

  void adopt_active(std::uint32_t xid) {
    if (auto it = mirrors.find(xid); it != mirrors.end() && desktop.foreground() != it->second) {
      desktop.set_foreground(it->second);
    }
  }

  CreateParams params_of(const ScreenWindow& w) const {
    CreateParams p;
    p.class_name = w.class_name.empty() ? "X11Window" : w.class_name;
    if (w.taskbar) p.class_name = kTaskbarClass;
    p.title = w.title;
    p.style = kWsOverlappedWindow | kWsClipChildren;
    if (w.tool_window) p.ex_style |= kWsExToolWindow;
    if (w.taskbar) p.ex_style |= kWsExTopmost | kWsExToolWindow;
    p.rect = w.frame;
    p.process_id = w.process_id ? w.process_id : kUnknownForeignPid;
    return p;
  }

  void sync() {
    auto listed = lister.top_level_windows();
    if (!listed) return;
    const std::uint32_t own = desktop.own_process_id();
    std::set<std::uint64_t> seen;
    Hwnd above = 0;  // the model window just above, in the display's order
    bool first = true;
    for (const auto& w : *listed) {
      Hwnd ours = hooks.own_window ? hooks.own_window(w.id) : 0;
      if (ours || w.process_id == own) {
        if (ours) above = ours, first = false;
        continue;
      }
      // The background is the desktop itself, not a window on it.
      if (w.desktop) continue;
      seen.insert(w.id);
      Hwnd h = 0;
      if (auto it = mirrors.find(w.id); it != mirrors.end() && desktop.is_window(it->second)) {
        h = it->second;
        if (desktop.window_rect(h) != w.frame) {
          desktop.set_window_pos(h, 0, w.frame.left, w.frame.top, w.frame.width(), w.frame.height(),
                                 kSwpNoZOrder | kSwpNoActivate);
        }
        if (desktop.window_text(h) != w.title) desktop.set_title(h, w.title);
      } else {
        h = desktop.create_window(params_of(w));
        if (!h) continue;
        mirrors[w.id] = h;
        desktop.show_window(h, kSwShowNa);
      }
      if (!desktop.is_visible(h)) desktop.show_window(h, kSwShowNa);
      // A panel stays in the topmost band wherever the manager lists it.
      if (w.taskbar) continue;
      // Only the mirrors move: our own windows keep the place the model gave them.
      if (first ? desktop.prev_window(h) != 0 : desktop.prev_window(h) != above) {
        desktop.set_window_pos(h, first ? kHwndTop : above, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate);
      }
      above = h, first = false;
    }
    // Closed, unmapped, minimised or on another workspace: not on the desktop.
    for (auto it = mirrors.begin(); it != mirrors.end();) {
      if (seen.count(it->first)) {
        ++it;
        continue;
      }
      desktop.destroy_window(it->second);
      it = mirrors.erase(it);
    }
    // Nobody holds the model's foreground (the shown desktop took it): the
    // manager's active window, mapped again since, takes it back.
    if (!desktop.foreground()) adopt_active(read_cardinal(active_window, XCB_ATOM_WINDOW));
  }
};

DesktopSource::DesktopSource(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DesktopSource::~DesktopSource() = default;

std::unique_ptr<DesktopSource> DesktopSource::start(Desktop& desktop, DesktopSourceHooks hooks) {
  auto impl = std::make_unique<Impl>(desktop, std::move(hooks));
  int screen_number = 0;
  impl->c = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(impl->c)) {
    std::fprintf(stderr, "[desktop-source] no X display: the model sees only the program's windows\n");
    return nullptr;
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(impl->c));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return nullptr;
  impl->root = it.data->root;
  impl->showing_desktop = intern_atom(impl->c, "_NET_SHOWING_DESKTOP");
  impl->active_window = intern_atom(impl->c, "_NET_ACTIVE_WINDOW");
  impl->stacking = intern_atom(impl->c, "_NET_CLIENT_LIST_STACKING");
  // Another client may select these on the root too; only a redirect is exclusive.
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(impl->c, impl->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(impl->c);
  impl->watch = g_unix_fd_add(xcb_get_file_descriptor(impl->c), G_IO_IN, +[](gint, GIOCondition, gpointer data) -> gboolean {
    auto* self = static_cast<Impl*>(data);
    if (xcb_connection_has_error(self->c)) {
      self->watch = 0;
      std::fprintf(stderr, "[desktop-source] the X connection broke: the model keeps its last picture\n");
      return G_SOURCE_REMOVE;
    }
    self->read_events();
    return G_SOURCE_CONTINUE;
  }, impl.get());
  impl->shown = impl->read_cardinal(impl->showing_desktop, XCB_ATOM_CARDINAL) != 0;
  auto source = std::unique_ptr<DesktopSource>(new DesktopSource(std::move(impl)));
  source->sync();
  std::fprintf(stderr, "[desktop-source] mirroring the display's windows into the model\n");
  return source;
}

void DesktopSource::sync() { impl_->sync(); }

Hwnd DesktopSource::mirror_of(std::uint64_t xid) const {
  auto it = impl_->mirrors.find(xid);
  return it == impl_->mirrors.end() ? 0 : it->second;
}

}  // namespace norlet::platform::linux_desktop
