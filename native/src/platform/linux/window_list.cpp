// The top-level windows on the X display, front-most first: the window
// manager's stacking list where a manager keeps one, else the root's
// children in stacking order. Spoken over a connection of its own with XCB,
// whose errors come back as values: any window may go away between two
// requests, and a process-wide Xlib error handler is GDK's.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/linux/linux_services.h"

namespace norlet::platform::linux_desktop {

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> hold(T* reply) {
  return Reply<T>(reply, &std::free);
}

enum Atom {
  kWmCheck,
  kClientListStacking,
  kFrameExtents,
  kGtkFrameExtents,
  kWmPid,
  kNetWmName,
  kUtf8String,
  kWindowType,
  kTypeDesktop,
  kTypeDock,
  kTypeUtility,
  kTypeToolbar,
  kTypeMenu,
  kTypeDropdownMenu,
  kTypePopupMenu,
  kTypeTooltip,
  kTypeNotification,
  kWmStateList,
  kStateHidden,
  kStateSkipTaskbar,
  kWmState,
  kAtomCount
};

constexpr const char* kAtomNames[kAtomCount] = {
    "_NET_SUPPORTING_WM_CHECK",       "_NET_CLIENT_LIST_STACKING",    "_NET_FRAME_EXTENTS",
    "_GTK_FRAME_EXTENTS",             "_NET_WM_PID",                  "_NET_WM_NAME",
    "UTF8_STRING",                    "_NET_WM_WINDOW_TYPE",          "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",       "_NET_WM_WINDOW_TYPE_UTILITY",  "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",       "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",    "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",           "_NET_WM_STATE_SKIP_TASKBAR",   "WM_STATE",
};

struct Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t atoms[kAtomCount] = {};

  ~Connection() {
    if (c) xcb_disconnect(c);
  }
  bool open() {
    int screen_number = 0;
    c = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(c)) return false;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return false;
    root = it.data->root;
    xcb_intern_atom_cookie_t cookies[kAtomCount];
    for (int i = 0; i < kAtomCount; ++i) {
      cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
    }
    for (int i = 0; i < kAtomCount; ++i) {
      auto r = hold(xcb_intern_atom_reply(c, cookies[i], nullptr));
      atoms[i] = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    return true;
  }
  xcb_get_property_cookie_t ask(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, std::uint32_t longs = 1024) {
    return xcb_get_property(c, 0, w, property, type, 0, longs);
  }
};

std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  auto r = hold(xcb_get_property_reply(c, cookie, nullptr));
  if (!r || r->format != 32) return {};
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
  return {v, v + xcb_get_property_value_length(r.get()) / 4};
}

std::string text(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  auto r = hold(xcb_get_property_reply(c, cookie, nullptr));
  if (!r || r->format != 8) return {};
  const auto* v = static_cast<const char*>(xcb_get_property_value(r.get()));
  return std::string(v, static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
}

bool has(const std::vector<std::uint32_t>& list, xcb_atom_t atom) {
  return atom != XCB_ATOM_NONE && std::find(list.begin(), list.end(), atom) != list.end();
}

// A window manager that keeps the EWMH lists: its check window names itself.
bool manager_running(Connection& x) {
  auto on_root = cardinals(x.c, x.ask(x.root, x.atoms[kWmCheck], XCB_ATOM_WINDOW));
  if (on_root.empty()) return false;
  auto on_check = cardinals(x.c, x.ask(on_root[0], x.atoms[kWmCheck], XCB_ATOM_WINDOW));
  return !on_check.empty() && on_check[0] == on_root[0];
}

// The client window inside one of the root's children: the one with WM_STATE,
// looked for a few levels down (a manager's frame holds it); the child itself
// when nothing has WM_STATE (no manager reparents here).
xcb_window_t client_in(Connection& x, xcb_window_t top, int depth = 0) {
  auto state = hold(xcb_get_property_reply(x.c, x.ask(top, x.atoms[kWmState], XCB_ATOM_ANY, 0), nullptr));
  if (state && state->type != XCB_ATOM_NONE) return top;
  if (depth == 3) return 0;
  auto tree = hold(xcb_query_tree_reply(x.c, xcb_query_tree(x.c, top), nullptr));
  if (!tree) return 0;
  const auto* kids = xcb_query_tree_children(tree.get());
  for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
    if (xcb_window_t found = client_in(x, kids[i], depth + 1)) return found;
  }
  return 0;
}

struct Candidate {
  xcb_window_t client = 0;
  xcb_window_t frame = 0;  // the root's child holding it (the client itself without a manager)
};

// Bottom first, as the server stacks them.
std::vector<Candidate> stacking_order(Connection& x) {
  std::vector<Candidate> out;
  if (manager_running(x)) {
    auto list = cardinals(x.c, x.ask(x.root, x.atoms[kClientListStacking], XCB_ATOM_WINDOW, 1u << 16));
    if (!list.empty()) {
      for (auto w : list) out.push_back({w, 0});
      return out;
    }
  }
  auto tree = hold(xcb_query_tree_reply(x.c, xcb_query_tree(x.c, x.root), nullptr));
  if (!tree) return out;
  const auto* kids = xcb_query_tree_children(tree.get());
  const int n = xcb_query_tree_children_length(tree.get());
  std::vector<xcb_get_window_attributes_cookie_t> asked;
  for (int i = 0; i < n; ++i) asked.push_back(xcb_get_window_attributes(x.c, kids[i]));
  for (int i = 0; i < n; ++i) {
    auto a = hold(xcb_get_window_attributes_reply(x.c, asked[static_cast<std::size_t>(i)], nullptr));
    // Menus, tips and our own overlay stand outside the managed stack.
    if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || a->override_redirect || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
      continue;
    }
    xcb_window_t client = client_in(x, kids[i]);
    out.push_back({client ? client : kids[i], kids[i]});
  }
  return out;
}

struct Asked {
  Candidate at;
  xcb_get_window_attributes_cookie_t attributes;
  xcb_get_geometry_cookie_t geometry, frame_geometry;
  xcb_translate_coordinates_cookie_t origin;
  xcb_get_property_cookie_t extents, gtk_extents, pid, wm_class, net_name, name, type, state;
};

}  // namespace

std::expected<std::vector<ScreenWindow>, std::string> X11ScreenCapture::top_level_windows() {
  Connection x;
  if (!x.open()) return std::unexpected(std::string("window list unavailable: no X display"));
  const auto order = stacking_order(x);
  // Every question first, then every answer: one wait for the whole list.
  std::vector<Asked> asked;
  asked.reserve(order.size());
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const xcb_window_t w = it->client;
    Asked a{*it,
            xcb_get_window_attributes(x.c, w),
            xcb_get_geometry(x.c, w),
            xcb_get_geometry(x.c, it->frame ? it->frame : w),
            xcb_translate_coordinates(x.c, w, x.root, 0, 0),
            x.ask(w, x.atoms[kFrameExtents], XCB_ATOM_CARDINAL, 4),
            x.ask(w, x.atoms[kGtkFrameExtents], XCB_ATOM_CARDINAL, 4),
            x.ask(w, x.atoms[kWmPid], XCB_ATOM_CARDINAL, 1),
            x.ask(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING),
            x.ask(w, x.atoms[kNetWmName], x.atoms[kUtf8String]),
            x.ask(w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY),
            x.ask(w, x.atoms[kWindowType], XCB_ATOM_ATOM),
            x.ask(w, x.atoms[kWmStateList], XCB_ATOM_ATOM)};
    asked.push_back(a);
  }
  std::vector<ScreenWindow> out;
  for (const auto& a : asked) {
    auto attributes = hold(xcb_get_window_attributes_reply(x.c, a.attributes, nullptr));
    auto geometry = hold(xcb_get_geometry_reply(x.c, a.geometry, nullptr));
    auto frame_geometry = hold(xcb_get_geometry_reply(x.c, a.frame_geometry, nullptr));
    auto origin = hold(xcb_translate_coordinates_reply(x.c, a.origin, nullptr));
    auto extents = cardinals(x.c, a.extents);
    auto gtk_extents = cardinals(x.c, a.gtk_extents);
    auto pid = cardinals(x.c, a.pid);
    const std::string wm_class = text(x.c, a.wm_class);
    std::string title = text(x.c, a.net_name);
    const std::string name = text(x.c, a.name);
    auto type = cardinals(x.c, a.type);
    auto state = cardinals(x.c, a.state);
    // Gone meanwhile, on another desktop or minimised: not on the screen.
    if (!attributes || !geometry || !origin || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    if (has(state, x.atoms[kStateHidden])) continue;

    ScreenWindow w;
    w.id = a.at.client;
    const int bw = geometry->border_width;
    Rect r{origin->dst_x - bw, origin->dst_y - bw, origin->dst_x + geometry->width + bw,
           origin->dst_y + geometry->height + bw};
    if (extents.size() == 4) {
      r = {r.left - static_cast<int>(extents[0]), r.top - static_cast<int>(extents[2]),
           r.right + static_cast<int>(extents[1]), r.bottom + static_cast<int>(extents[3])};
    } else if (a.at.frame && a.at.frame != a.at.client && frame_geometry) {
      // A manager's frame without the extents property: the frame is the window.
      const int fbw = frame_geometry->border_width;
      r = {frame_geometry->x, frame_geometry->y, frame_geometry->x + frame_geometry->width + 2 * fbw,
           frame_geometry->y + frame_geometry->height + 2 * fbw};
    }
    if (gtk_extents.size() == 4) {
      // A client-drawn frame's shadow is part of the window, not of what it shows.
      r = {r.left + static_cast<int>(gtk_extents[0]), r.top + static_cast<int>(gtk_extents[2]),
           r.right - static_cast<int>(gtk_extents[1]), r.bottom - static_cast<int>(gtk_extents[3])};
    }
    w.frame = r;
    // WM_CLASS holds the instance and then the class, each ending in a 0.
    if (auto cut = wm_class.find('\0'); cut != std::string::npos) {
      w.class_name = wm_class.substr(cut + 1);
      if (auto end = w.class_name.find('\0'); end != std::string::npos) w.class_name.resize(end);
    }
    w.title = title.empty() ? name : title;
    w.process_id = pid.empty() ? 0 : pid[0];
    w.desktop = has(type, x.atoms[kTypeDesktop]);
    w.taskbar = has(type, x.atoms[kTypeDock]);
    w.tool_window = has(state, x.atoms[kStateSkipTaskbar]) || has(type, x.atoms[kTypeUtility]) ||
                    has(type, x.atoms[kTypeToolbar]) || has(type, x.atoms[kTypeMenu]) ||
                    has(type, x.atoms[kTypeDropdownMenu]) || has(type, x.atoms[kTypePopupMenu]) ||
                    has(type, x.atoms[kTypeTooltip]) || has(type, x.atoms[kTypeNotification]);
    out.push_back(std::move(w));
  }
  return out;
}

}  // namespace norlet::platform::linux_desktop
