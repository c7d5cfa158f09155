/*
 * Provides tray icons, popup menus, global shortcuts, message boxes and URL opening on an X11
 * desktop through GTK, Xlib and the app indicator library. The public tray, popup and shortcut
 * calls at the end pass their work to the main thread and wait for it; the matching _here methods
 * do it there. Tray and popup menus share one builder, and a chosen entry comes back through
 * menu_chosen. A shortcut is grabbed on the root window and recorded in grabs_; its key events
 * then go from the GDK filter to key_event, which looks the combination up and fires it.
 */
#include "framework/gtk/gtk_desktop_services.h"
#include "framework/gtk/gtk_activation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <expected>
#include <cstdio>
#include <filesystem>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "base/try.h"
#include "framework/app.h"
#include "platform/folders.h"
#include "platform/services.h"

namespace norlet::framework {

namespace {

// NumLock (Mod2) and CapsLock change the state X reports; a grab must hold
// for every combination of them.
constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// The modifiers that tell one shortcut from another. Ctrl+Shift with NumLock on arrives as state
// 0x15, and masking with these bits (0x4D) leaves 0x05, the value stored for the grab.
constexpr unsigned kRelevantMods = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// Alt is taken to be Mod1 and Super to be Mod4, the usual X layout. Ctrl+Alt gives ControlMask |
// Mod1Mask; modifier bits not tested here are dropped.
unsigned x_mask(std::uint32_t modifiers) {
  unsigned mask = 0;
  if (modifiers & kModCtrl) mask |= ControlMask;
  if (modifiers & kModShift) mask |= ShiftMask;
  if (modifiers & kModAlt) mask |= Mod1Mask;
  if (modifiers & kModSuper) mask |= Mod4Mask;
  return mask;
}

// Sees X events before GDK handles them and picks out key events reported on the root window,
// where the shortcut grabs live. It returns GDK_FILTER_CONTINUE on every path, so GDK still gets
// each event.
GdkFilterReturn key_filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* ev = static_cast<XEvent*>(xevent);
  if (ev->type != KeyPress && ev->type != KeyRelease) return GDK_FILTER_CONTINUE;
  if (ev->xkey.window != DefaultRootWindow(x_display())) return GDK_FILTER_CONTINUE;
  if (ev->type == KeyPress) gtk_activation::note_user_input(static_cast<std::uint32_t>(ev->xkey.time));
  static_cast<GtkDesktopServices*>(data)->key_event(ev->xkey.keycode, ev->xkey.state, ev->type == KeyPress);
  return GDK_FILTER_CONTINUE;
}

// The returned widget still has a floating reference: the caller must sink it and later destroy
// it. The shell must outlive the menu, because each entry's handler keeps a plain pointer to it.
GtkWidget* build_menu(const Menu& menu, DesktopServices& shell) {
  GtkWidget* widget = gtk_menu_new();
  for (const auto& item : menu.items) {
    if (is_separator(item)) {
      gtk_menu_shell_append(GTK_MENU_SHELL(widget), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(entry, item.enabled);
    auto* id = new std::string(item.id);
    // The entry owns this heap copy of the id and deletes it when the entry goes away, so the
    // handler does not depend on the Menu it was built from.
    g_object_set_data_full(G_OBJECT(entry), "norlet-id", id, +[](gpointer p) { delete static_cast<std::string*>(p); });
    g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* entry, gpointer data) {
      auto* id = static_cast<std::string*>(g_object_get_data(G_OBJECT(entry), "norlet-id"));
      static_cast<DesktopServices*>(data)->menu_chosen(*id);
    }), &shell);
    gtk_menu_shell_append(GTK_MENU_SHELL(widget), entry);
  }
  gtk_widget_show_all(widget);
  return widget;
}

// Asks the session bus whether anyone owns the watcher name. The call blocks for at most 2000 ms,
// and a missing bus, an error or a timeout all count as no host.
bool status_notifier_host_present() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
      nullptr, nullptr);
  bool present = false;
  if (reply) {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    present = owned;
    g_variant_unref(reply);
  }
  // The session connection is shared within the process, so this drops one reference and does not
  // close it.
  g_object_unref(bus);
  return present;
}

class GtkTray : public TrayIcon {
 public:
  GtkTray(DesktopServices& shell, TrayOptions options, AppIndicator* indicator)
      : shell_(shell), options_(std::move(options)), indicator_(indicator) {}
  // The indicator is released before the menu it was given, then the tray destroys the menu
  // through its own reference.
  ~GtkTray() override {
    g_object_unref(indicator_);
    release(menu_);
  }
  const std::string& id() const override { return options_.id; }
  // The indicator drops its reference to the menu it held when it is given a
  // new one; this tray keeps a reference of its own, so the old menu is still
  // alive to be destroyed here, once.
  std::expected<void, std::string> set_menu(const Menu& menu) override {
    GtkWidget* old = menu_;
    // The new menu is built, owned and handed to the indicator before the old one is destroyed, so
    // the indicator is not left with a destroyed menu in between.
    menu_ = build_menu(menu, shell_);
    g_object_ref_sink(menu_);
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    release(old);
    return {};
  }
  std::expected<void, std::string> set_tooltip(const std::string& tooltip) override {
    // The tooltip text is carried by the indicator's title.
    app_indicator_set_title(indicator_, tooltip.c_str());
    return {};
  }

 private:
  DesktopServices& shell_;
  TrayOptions options_;
  // Undoes the g_object_ref_sink in set_menu. The menu is null on a tray's first set_menu call,
  // when there is nothing to replace.
  static void release(GtkWidget* menu) {
    if (!menu) return;
    gtk_widget_destroy(menu);
    g_object_unref(menu);
  }

  AppIndicator* indicator_;
  GtkWidget* menu_ = nullptr;
};

std::expected<void, std::string> write_tray_image(const std::filesystem::path& dir, const std::string& name,
                                                 const TrayOptions& options) {
  // The parent is made before the folder inside it, and the first failure ends the write with its
  // message.
  for (const auto& folder : {dir.parent_path(), dir})
    if (auto made = platform::make_private_dir(folder); !made) return made;
  // Written aside and renamed, so a host reading the icon never sees half a PNG.
  auto path = (dir / (name + ".png")).string();
  auto partial = path + ".part";
  // The pixbuf borrows the pixel memory without copying it, so options must stay alive until the
  // save is done. Rows are packed: a width of 32 gives a stride of 128 bytes.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(options.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, options.width,
                                               options.height, options.width * 4, nullptr, nullptr);
  GError* error = nullptr;
  bool saved = gdk_pixbuf_save(pixbuf, partial.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    std::remove(partial.c_str());
    return std::unexpected(message);
  }
  // The partial file sits in the same folder as the final one, so the rename stays within one
  // filesystem and replaces an older picture in one step.
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    std::string message = std::strerror(errno);
    std::remove(partial.c_str());
    return std::unexpected(message);
  }
  return {};
}

}  // namespace

GtkDesktopServices::GtkDesktopServices(App& app) : app_(app) {}

// The filter must be removed with the same function and data pointer it was added with, or GDK
// would go on calling into a destroyed object. The ungrabs are only buffered by Xlib until the
// flush.
GtkDesktopServices::~GtkDesktopServices() {
  trays_.clear();
  if (filter_installed_) gdk_window_remove_filter(nullptr, key_filter, this);
  Display* dpy = x_display();
  for (const auto& g : grabs_) {
    for (unsigned v : kLockVariants) XUngrabKey(dpy, static_cast<int>(g.keycode), g.mask | v, DefaultRootWindow(dpy));
  }
  if (!grabs_.empty()) XFlush(dpy);
}

std::expected<std::shared_ptr<TrayIcon>, std::string> GtkDesktopServices::create_tray_here(TrayOptions options) {
  // Four bytes for each pixel: a 32 x 32 image must hold exactly 4096 bytes. The PNG writer reads
  // the buffer by these dimensions, so a shorter one would be read past its end.
  if (options.rgba.size() != static_cast<std::size_t>(options.width) * options.height * 4 || options.width <= 0) {
    return std::unexpected("tray icon image must be width x height RGBA pixels");
  }
  // Serves as both file stem and icon name: id "chat" gives "tray-chat" and the file
  // tray-chat.png, an empty id gives "tray-main". Clearing it below marks that there is no picture
  // to set.
  std::string name = "tray-" + (options.id.empty() ? std::string("main") : options.id);
  auto dir = platform::local_app_data_dir(app_.config().identifier) / "tray";
  // The indicator takes its image from a file. A file that cannot be written
  // (a full disk, a folder of another owner) costs the picture, never the start.
  if (auto written = write_tray_image(dir, name, options); !written) {
    std::fprintf(stderr, "[tray] tray icon image not written, the tray shows no picture: %s\n", written.error().c_str());
    name.clear();
  }
  if (!status_notifier_host_present()) {
    std::fprintf(stderr, "[tray] no status-notifier host on the session bus; the tray icon stays hidden\n");
  }
  AppIndicator* indicator = app_indicator_new(options.id.empty() ? "norlet" : options.id.c_str(), name.c_str(),
                                              APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!name.empty()) {
    // The icon is looked up by name in this folder, which is why the name is passed without the
    // .png ending.
    app_indicator_set_icon_theme_path(indicator, dir.c_str());
    app_indicator_set_icon_full(indicator, name.c_str(), options.tooltip.c_str());
  }
  app_indicator_set_title(indicator, options.tooltip.c_str());
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  // Copied first because options is moved into the tray on the next line.
  Menu menu = options.menu;
  auto tray = std::make_shared<GtkTray>(*this, std::move(options), indicator);
  NORLET_TRY(tray->set_menu(menu));
  // This shared reference keeps the icon alive until the services object is destroyed, even if the
  // caller drops the returned pointer.
  trays_.push_back(tray);
  return tray;
}

std::expected<void, std::string> GtkDesktopServices::popup_menu_here(const Menu& menu, std::optional<platform::Hwnd> owner) {
  GtkWidget* widget = build_menu(menu, *this);
  // Takes the reference that the idle callback below gives back after the menu closes.
  g_object_ref_sink(widget);
  last_popup_ = ShownPopup{menu, owner, true};
  open_popup_ = widget;
  g_signal_connect(widget, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer self) {
    auto* me = static_cast<GtkDesktopServices*>(self);
    // If another popup has been opened since, open_popup_ points to that one, and the closing of
    // this older menu must not mark it closed.
    if (me->open_popup_ != static_cast<void*>(shell)) return;
    me->open_popup_ = nullptr;
    if (me->last_popup_) me->last_popup_->open = false;
  }), this);
  // The entry's activate comes after the menu's deactivate: free it later.
  g_signal_connect(widget, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
    g_idle_add(+[](gpointer w) -> gboolean {
      gtk_widget_destroy(GTK_WIDGET(w));
      g_object_unref(w);
      return G_SOURCE_REMOVE;
    }, shell);
  }), nullptr);
  // Returns a copy of the event being handled, or null outside one; the copy has to be freed here.
  GdkEvent* trigger = gtk_get_current_event();
  if (trigger) {
    gtk_menu_popup_at_pointer(GTK_MENU(widget), trigger);
    gdk_event_free(trigger);
    return {};
  }
  // Called outside an input event (a page command): place it at the pointer by hand.
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkScreen* screen = nullptr;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, &screen, &x, &y);
  // A one-pixel rectangle in root window coordinates. Matching north-west corners put the menu's
  // top left corner at the pointer.
  GdkRectangle at{x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(widget), gdk_screen_get_root_window(screen ? screen : gdk_screen_get_default()), &at,
                         GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
  return {};
}

std::optional<GtkDesktopServices::ShownPopup> GtkDesktopServices::last_popup() const { return last_popup_; }

// As a real choice: the menu goes away first, then the entry's id reaches the listeners.
std::expected<void, std::string> GtkDesktopServices::choose_in_popup(const std::string& id) {
  if (!open_popup_ || !last_popup_) return std::unexpected("no popup menu is open");
  const auto& items = last_popup_->menu.items;
  auto it = std::find_if(items.begin(), items.end(), [&](const MenuItem& m) { return !is_separator(m) && m.id == id; });
  if (it == items.end()) return std::unexpected("the open menu has no entry " + id);
  if (!it->enabled) return std::unexpected("the entry " + id + " is disabled");
  // Emits deactivate, whose handlers clear open_popup_ and schedule the widget's destruction. GTK
  // does not activate the entry on this path, so menu_chosen is called directly.
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(static_cast<GtkWidget*>(open_popup_)));
  menu_chosen(id);
  return {};
}

std::expected<void, std::string> GtkDesktopServices::register_shortcut_here(const Accelerator& a) {
  // Has to be checked here, since X reports no error when the same client grabs a combination
  // twice.
  if (is_registered_here(a)) return std::unexpected("the key combination is already registered");
  Display* dpy = x_display();
  // The key must be an X keysym name such as "F5" or "space". A known name can still fail on the
  // next step, when the current keyboard layout has no key for it.
  KeySym sym = XStringToKeysym(a.key.c_str());
  if (sym == NoSymbol) return std::unexpected("unknown key " + a.key);
  KeyCode code = XKeysymToKeycode(dpy, sym);
  if (!code) return std::unexpected("no key for " + a.key + " on this keyboard");
  if (!filter_installed_) {
    gdk_window_add_filter(nullptr, key_filter, this);
    // Held keys then repeat as presses only, without a release between them.
    XkbSetDetectableAutoRepeat(dpy, True, nullptr);
    filter_installed_ = true;
  }
  unsigned mask = x_mask(a.modifiers);
  GdkDisplay* display = gdk_display_get_default();
  // A refused grab arrives as an asynchronous X error, which would by default end the program. The
  // trap catches it, and XSync waits until the server has answered all four requests before the
  // trap is popped.
  gdk_x11_display_error_trap_push(display);
  for (unsigned v : kLockVariants) XGrabKey(dpy, code, mask | v, DefaultRootWindow(dpy), False, GrabModeAsync, GrabModeAsync);
  XSync(dpy, False);
  if (gdk_x11_display_error_trap_pop(display) != 0) {
    gdk_x11_display_error_trap_push(display);
    // One refused variant fails the whole shortcut, so the variants that did succeed are released
    // again. Ungrabbing one that this client does not hold has no effect.
    for (unsigned v : kLockVariants) XUngrabKey(dpy, code, mask | v, DefaultRootWindow(dpy));
    XSync(dpy, False);
    gdk_x11_display_error_trap_pop_ignored(display);
    return std::unexpected("the key combination is held by another program");
  }
  grabs_.push_back({a, code, mask});
  return {};
}

std::expected<void, std::string> GtkDesktopServices::unregister_shortcut_here(const Accelerator& a) {
  auto it = std::find_if(grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.accelerator == a; });
  if (it == grabs_.end()) return std::unexpected("the key combination is not registered");
  Display* dpy = x_display();
  // The same four masks as at registration must be released, or the key would stay grabbed in some
  // lock states.
  for (unsigned v : kLockVariants) XUngrabKey(dpy, static_cast<int>(it->keycode), it->mask | v, DefaultRootWindow(dpy));
  XFlush(dpy);
  grabs_.erase(it);
  return {};
}

bool GtkDesktopServices::is_registered_here(const Accelerator& a) const {
  return std::any_of(grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.accelerator == a; });
}

// The modifiers must match exactly: a grab for Ctrl+K does not fire for Ctrl+Shift+K. The first
// matching grab ends the search.
void GtkDesktopServices::key_event(unsigned keycode, unsigned state, bool pressed) {
  unsigned mods = state & kRelevantMods;
  for (const auto& g : grabs_) {
    if (g.keycode == keycode && g.mask == mods) {
      // Copied out, and the loop is left right after the call, so a listener that unregisters the
      // shortcut cannot pull the entry from under it.
      Accelerator a = g.accelerator;
      shortcut_fired(a, pressed ? ShortcutState::Pressed : ShortcutState::Released);
      return;
    }
  }
}

void GtkDesktopServices::message_box(const std::string& title, const std::string& text, MessageKind kind) {
  GtkMessageType type = kind == MessageKind::Error ? GTK_MESSAGE_ERROR
                        : kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                                                       : GTK_MESSAGE_INFO;
  // The text goes in through "%s", so a percent sign in it is shown as it is. The dialog is not
  // run modally: the call returns at once and the response signal destroys it.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

std::expected<void, std::string> GtkDesktopServices::open_url(const std::string& url) {
  return platform::services().opener->open_url(url);
}

}  // namespace norlet::framework

namespace norlet::framework {

// GTK and the X connection belong to the main thread; callers may be anywhere.
std::expected<std::shared_ptr<TrayIcon>, std::string> GtkDesktopServices::create_tray(TrayOptions options) {
  // The lambda captures by reference, which holds because get() keeps this call waiting until the
  // main thread has finished with it.
  return app_.run_on_main([&] { return create_tray_here(std::move(options)); }).get();
}
std::expected<void, std::string> GtkDesktopServices::popup_menu(const Menu& menu, std::optional<platform::Hwnd> owner) {
  return app_.run_on_main([&] { return popup_menu_here(menu, owner); }).get();
}
std::expected<void, std::string> GtkDesktopServices::register_shortcut(const Accelerator& a) {
  return app_.run_on_main([&] { return register_shortcut_here(a); }).get();
}
std::expected<void, std::string> GtkDesktopServices::unregister_shortcut(const Accelerator& a) {
  return app_.run_on_main([&] { return unregister_shortcut_here(a); }).get();
}
bool GtkDesktopServices::is_registered(const Accelerator& a) const {
  return app_.run_on_main([&] { return is_registered_here(a); }).get();
}

}  // namespace norlet::framework
