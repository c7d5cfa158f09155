// The screenshot overlay on the X display: a GTK popup window (override-
// redirect, so no window manager decorates or moves it) over the monitor,
// holding the pointer and the keyboard while shown. GTK lives on the main
// thread: every call is handed to it without waiting, and real input is
// posted into the overlay window's queue as the window's own messages.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

#include "platform/linux/linux_services.h"

namespace norlet::platform::linux_desktop {

namespace {
// Checked on each axis by itself: a second press (4, 4) away still counts, one (5, 0) away does
// not.
constexpr int kDoubleClickReach = 4;  // pixels between the two presses of a double-click
// Sent as wParam with presses and with moves while the left button is held; a release sends 0.
constexpr WParam kLeftButtonFlag = 0x0001;
// The wParam of the kWmHotKey message that escape_filter posts.
constexpr int kEscapeHotKeyId = 20928;
// The key that opened the overlay may still be held, and its passive grab
// then refuses ours until it is released: asked again every 50 ms, for 2 s.
constexpr guint kGrabRetryMs = 50;
// The first try counts too, so there are 40 tries with 39 waits between them, 1.95 s in all.
constexpr int kGrabAttempts = 40;

// Runs `fn` at once when the caller already owns the main context, otherwise queues it there. The
// copy on the heap is freed by the destroy callback after the single run. Jobs capture what they
// need by value, because the caller may have returned before they run.
void on_main(std::function<void()> fn) {
  auto* job = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Returns CSS cursor names, as gdk_cursor_new_from_name expects; a shape without a case gets the
// crosshair.
const char* cursor_name(PointerShape shape) {
  switch (shape) {
    case PointerShape::Hand:
      return "pointer";
    case PointerShape::SizeNwse:
      return "nwse-resize";
    case PointerShape::SizeNesw:
      return "nesw-resize";
    case PointerShape::SizeNs:
      return "ns-resize";
    case PointerShape::SizeWe:
      return "ew-resize";
    case PointerShape::Move:
      return "move";
    case PointerShape::TextBeam:
      return "text";
    default:
      return "crosshair";
  }
}
}  // namespace

// Main-thread state.
struct GtkOverlaySurface::Impl : std::enable_shared_from_this<GtkOverlaySurface::Impl> {
  // Borrowed from attach(), so it must outlive the use of this state. Null until then, which makes
  // post() do nothing.
  Desktop* desktop = nullptr;
  Hwnd overlay = 0;
  // The model's edit window that the GTK entry stands in for, 0 when there is none.
  Hwnd edit = 0;
  GtkWidget* window = nullptr;
  GtkWidget* fixed = nullptr;
  GtkWidget* area = nullptr;
  GtkWidget* entry = nullptr;
  GtkCssProvider* entry_css = nullptr;
  // Shared ownership keeps the pixels alive for redraws until another image replaces them or
  // hide() drops them.
  std::shared_ptr<const SurfaceImage> image;
  // What show() and hide() last asked for; `mapped` follows only when the window's map event
  // arrives.
  bool shown = false;
  // Written on the main thread, read by status() on any.
  std::atomic<bool> mapped{false};
  // True only for the full seat grab. The fallback that takes just the Esc key leaves it false.
  std::atomic<bool> grabbed{false};
  bool escape_key_grabbed = false;
  guint grab_retry = 0;  // the pending retry's source, 0 when none
  int grab_attempts = 0;
  std::uint32_t last_press_ms = 0;
  int last_x = -1000, last_y = -1000;
  bool have_last_press = false;

  void post(Msg m, WParam wp, LParam lp) {
    if (desktop && overlay) desktop->post_message(overlay, m, wp, lp);
  }

  void build() {
    // Widgets are made once, on the first show(), and reused after each hide().
    if (window) return;
    window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_title(GTK_WINDOW(window), "Quon Native Screenshot");
    gtk_widget_set_app_paintable(window, TRUE);
    gtk_widget_add_events(window, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
    gtk_widget_add_events(window, GDK_STRUCTURE_MASK);
    fixed = gtk_fixed_new();
    area = gtk_drawing_area_new();
    gtk_fixed_put(GTK_FIXED(fixed), area, 0, 0);
    entry = gtk_entry_new();
    gtk_entry_set_has_frame(GTK_ENTRY(entry), TRUE);
    // Keeps the show_all at the end from revealing the entry, which appears only through
    // show_entry().
    gtk_widget_set_no_show_all(entry, TRUE);
    gtk_fixed_put(GTK_FIXED(fixed), entry, 0, 0);
    entry_css = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(entry), GTK_STYLE_PROVIDER(entry_css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_container_add(GTK_CONTAINER(window), fixed);
    g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
                       static_cast<Impl*>(self)->draw(cr);
                       return TRUE;
                     }),
                     this);
    g_signal_connect(window, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) {
                       return static_cast<Impl*>(self)->press(e);
                     }),
                     this);
    g_signal_connect(window, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) {
                       return static_cast<Impl*>(self)->release(e);
                     }),
                     this);
    g_signal_connect(window, "motion-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventMotion* e, gpointer self) {
                       return static_cast<Impl*>(self)->motion(e);
                     }),
                     this);
    g_signal_connect(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) {
                       return static_cast<Impl*>(self)->key(e, true);
                     }),
                     this);
    g_signal_connect(window, "key-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) {
                       return static_cast<Impl*>(self)->key(e, false);
                     }),
                     this);
    // The pointer and keyboard can be taken only once the window is on screen.
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       auto* impl = static_cast<Impl*>(self);
                       // hide() may have run while this event was still on its way; grabbing then
                       // would hold the input for a hidden window.
                       if (!impl->shown) return FALSE;
                       impl->mapped = true;
                       // A map event must not start a second round while a grab, the Esc fallback
                       // or a pending retry is already in place.
                       if (!impl->grabbed && !impl->escape_key_grabbed && !impl->grab_retry) {
                         impl->grab_attempts = 0;
                         impl->grab();
                       }
                       return FALSE;
                     }),
                     this);
    g_signal_connect(entry, "changed", G_CALLBACK(+[](GtkEditable* e, gpointer self) {
                       auto* impl = static_cast<Impl*>(self);
                       // Each edit of the GTK entry is mirrored into the model's edit window as
                       // its title, so that window holds the current text.
                       if (impl->desktop && impl->edit) {
                         impl->desktop->set_title(impl->edit, gtk_entry_get_text(GTK_ENTRY(e)));
                       }
                     }),
                     this);
    gtk_widget_show_all(fixed);
  }

  void draw(cairo_t* cr) {
    if (!image || image->width <= 0) return;
    // Cairo wraps the pixels without copying them and only reads them here, which is why the
    // const_cast does no harm. RGB24 still takes four bytes per pixel, hence the stride of width *
    // 4.
    cairo_surface_t* src = cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(image->bgrx.data()),
                                                               CAIRO_FORMAT_RGB24, image->width, image->height,
                                                               image->width * 4);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_surface_destroy(src);
  }

  gboolean press(GdkEventButton* e) {
    if (e->button != 1) return TRUE;
    // GDK's own double and triple presses are ignored: the model's class
    // style and double-click time decide, as the window manager would.
    if (e->type != GDK_BUTTON_PRESS) return TRUE;
    const int x = static_cast<int>(e->x), y = static_cast<int>(e->y);
    const bool wants_double = desktop && (desktop->class_style("QuonNativeScreenshotWindow") & kCsDblClks);
    // With a double-click time of 500, a press at (100, 100) at 1000 ms and another at (103, 98)
    // at 1200 ms make a double-click. The unsigned subtraction also stays right when the server's
    // 32-bit clock wraps.
    const bool is_double = wants_double && have_last_press && e->time - last_press_ms <= desktop->double_click_time() &&
                           std::abs(x - last_x) <= kDoubleClickReach && std::abs(y - last_y) <= kDoubleClickReach;
    // A double-click uses up the pair, so a third quick press starts again as a plain press.
    have_last_press = !is_double;
    last_press_ms = e->time, last_x = x, last_y = y;
    post(is_double ? kWmLButtonDblClk : kWmLButtonDown, kLeftButtonFlag, make_lparam(x, y));
    return TRUE;
  }

  gboolean release(GdkEventButton* e) {
    if (e->button == 1) post(kWmLButtonUp, 0, make_lparam(static_cast<int>(e->x), static_cast<int>(e->y)));
    return TRUE;
  }

  gboolean motion(GdkEventMotion* e) {
    // The model's cursor takes screen coordinates, the message window ones: on an overlay whose
    // left edge is at 1920, a pointer at 2020 is posted as 100.
    if (desktop) desktop->set_cursor_pos({static_cast<int>(e->x_root), static_cast<int>(e->y_root)});
    post(kWmMouseMove, (e->state & GDK_BUTTON1_MASK) ? kLeftButtonFlag : 0,
         make_lparam(static_cast<int>(e->x), static_cast<int>(e->y)));
    return TRUE;
  }

  gboolean key(GdkEventKey* e, bool down) {
    const guint k = e->keyval;
    if (k == GDK_KEY_Control_L || k == GDK_KEY_Control_R) {
      // Both presses and releases are recorded, since the model keeps Ctrl as a state. Other keys
      // matter only when pressed.
      if (desktop) desktop->set_key_down(kVkControl, down);
      return FALSE;
    }
    if (!down) return FALSE;
    const bool enter = k == GDK_KEY_Return || k == GDK_KEY_KP_Enter;
    if (edit && gtk_widget_get_visible(entry)) {
      // The box keeps Enter and Esc for itself; other keys type into it.
      if (enter || k == GDK_KEY_Escape) {
        if (desktop) desktop->post_message(edit, kWmKeyDown, static_cast<WParam>(enter ? kVkReturn : kVkEscape), 0);
        return TRUE;
      }
      // FALSE lets GTK pass the key on to the focused entry.
      return FALSE;
    }
    // Z is posted with or without Ctrl; the receiver has to ask the model for the Ctrl state.
    if (k == GDK_KEY_Escape) post(kWmKeyDown, static_cast<WParam>(kVkEscape), 0);
    else if (enter) post(kWmKeyDown, static_cast<WParam>(kVkReturn), 0);
    else if (k == GDK_KEY_z || k == GDK_KEY_Z) post(kWmKeyDown, static_cast<WParam>('Z'), 0);
    return TRUE;
  }

  void grab() {
    GdkWindow* gw = gtk_widget_get_window(window);
    if (!gw) return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gw));
    // The TRUE is owner_events: events over our own widgets are still delivered to them normally,
    // so the entry can be clicked during the grab.
    const GdkGrabStatus got =
        gdk_seat_grab(seat, gw, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr, nullptr, nullptr);
    grabbed = got == GDK_GRAB_SUCCESS;
    if (grabbed.load()) return;
    // These refusals may pass with time; any other failure goes straight to the Esc fallback
    // below.
    const bool refused_for_now = got == GDK_GRAB_ALREADY_GRABBED || got == GDK_GRAB_NOT_VIEWABLE || got == GDK_GRAB_FROZEN;
    if (refused_for_now && ++grab_attempts < kGrabAttempts) {
      // A weak pointer, so a waiting retry does not keep the state alive.
      auto* self = new std::weak_ptr<Impl>(weak_from_this());
      grab_retry = g_timeout_add_full(
          G_PRIORITY_DEFAULT, kGrabRetryMs,
          [](gpointer data) -> gboolean {
            if (auto impl = static_cast<std::weak_ptr<Impl>*>(data)->lock()) {
              // Cleared before grab(), which may store the id of a new retry. This source ends on
              // return, and ungrab() must not try to remove it.
              impl->grab_retry = 0;
              if (impl->shown && !impl->grabbed) impl->grab();
            }
            return G_SOURCE_REMOVE;
          },
          self, [](gpointer data) { delete static_cast<std::weak_ptr<Impl>*>(data); });
      return;
    }
    std::fprintf(stderr, "[screenshot] overlay grab failed; Esc still cancels\n");
    // Without the keyboard, Esc on the root window still reaches the overlay as its hot key.
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gw));
    const KeyCode code = XKeysymToKeycode(dpy, XK_Escape);
    // A key grab matches the modifier state exactly, so Esc is grabbed once for each combination
    // of Caps Lock and Mod2, which is usually Num Lock.
    for (unsigned mods : {0u, unsigned(Mod2Mask), unsigned(LockMask), unsigned(Mod2Mask | LockMask)}) {
      XGrabKey(dpy, code, mods, DefaultRootWindow(dpy), False, GrabModeAsync, GrabModeAsync);
    }
    // A null window installs the filter for all events GDK receives, needed because the grabbed
    // key is reported on the root window.
    gdk_window_add_filter(nullptr, escape_filter, this);
    escape_key_grabbed = true;
  }

  static GdkFilterReturn escape_filter(GdkXEvent* xev, GdkEvent*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    auto* ev = static_cast<XEvent*>(xev);
    // Index 0 looks up the key without modifiers, so the lock keys do not change the match.
    if (ev->type == KeyPress && XLookupKeysym(&ev->xkey, 0) == XK_Escape) {
      impl->post(kWmHotKey, static_cast<WParam>(kEscapeHotKeyId), 0);
      return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }

  void ungrab() {
    // Stops a retry from grabbing after the overlay is gone; removing the source also frees its
    // weak pointer.
    if (grab_retry) {
      g_source_remove(grab_retry);
      grab_retry = 0;
    }
    if (grabbed.load()) {
      if (GdkWindow* gw = gtk_widget_get_window(window)) {
        GdkDisplay* display = gdk_window_get_display(gw);
        gdk_seat_ungrab(gdk_display_get_default_seat(display));
        // Not given back until the server has it: whoever reads the status
        // next may type at the window below at once.
        gdk_display_sync(display);
      }
      grabbed = false;
    }
    if (escape_key_grabbed) {
      Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
      // AnyModifier releases all four grabs made in grab(). The filter is removed with the same
      // function and data it was added with, as GDK matches on both.
      XUngrabKey(dpy, XKeysymToKeycode(dpy, XK_Escape), AnyModifier, DefaultRootWindow(dpy));
      gdk_window_remove_filter(nullptr, escape_filter, this);
      escape_key_grabbed = false;
    }
  }
};

GtkOverlaySurface::GtkOverlaySurface() : impl_(std::make_shared<Impl>()) {}
GtkOverlaySurface::~GtkOverlaySurface() = default;

void GtkOverlaySurface::attach(Desktop& desktop, Hwnd overlay) {
  // The captured shared pointer keeps the state alive until the job has run, even if the surface
  // object is destroyed first. The other calls do the same.
  on_main([impl = impl_, d = &desktop, overlay] {
    impl->desktop = d;
    impl->overlay = overlay;
  });
}

void GtkOverlaySurface::show(const Rect& m) {
  on_main([impl = impl_, m] {
    // Without a display nothing is built, and the other calls then find no window.
    if (!gdk_display_get_default()) return;
    impl->build();
    gtk_window_move(GTK_WINDOW(impl->window), m.left, m.top);
    gtk_window_resize(GTK_WINDOW(impl->window), m.width(), m.height());
    // The drawing area sits in a GtkFixed, which does not stretch its children, so it is sized
    // explicitly.
    gtk_widget_set_size_request(impl->area, m.width(), m.height());
    gtk_widget_show(impl->window);
    gtk_window_present(GTK_WINDOW(impl->window));
    impl->shown = true;
    // A press from an earlier showing must not pair with the first one of this showing.
    impl->have_last_press = false;
  });
}

void GtkOverlaySurface::hide() {
  on_main([impl = impl_] {
    if (!impl->window) return;
    // Input is given back before the window disappears, and before `mapped` turns false for
    // readers of status().
    impl->ungrab();
    gtk_widget_hide(impl->entry);
    gtk_widget_hide(impl->window);
    impl->shown = false;
    impl->mapped = false;
    impl->image.reset();
  });
}

void GtkOverlaySurface::present(std::shared_ptr<const SurfaceImage> image) {
  on_main([impl = impl_, image = std::move(image)] {
    // May run before the first show(): the image is kept and painted once the window draws.
    impl->image = image;
    if (impl->area) gtk_widget_queue_draw(impl->area);
  });
}

void GtkOverlaySurface::set_cursor(PointerShape shape) {
  on_main([impl = impl_, shape] {
    // The shape is not remembered, so a call before the window exists has no effect.
    if (!impl->window) return;
    GdkWindow* gw = gtk_widget_get_window(impl->window);
    if (!gw) return;
    GdkCursor* c = gdk_cursor_new_from_name(gdk_window_get_display(gw), cursor_name(shape));
    // A null cursor, when the theme lacks the name, falls back to the parent window's. GDK takes
    // its own reference, so ours is dropped below.
    gdk_window_set_cursor(gw, c);
    if (c) g_object_unref(c);
  });
}

void GtkOverlaySurface::show_entry(Hwnd edit, const EntryLook& look, const std::string& text) {
  on_main([impl = impl_, edit, look, text] {
    if (!impl->window) return;
    // Set before the text, so the "changed" handler already writes the starting text to this edit
    // window.
    impl->edit = edit;
    char css[256];
    std::snprintf(css, sizeof css,
                  "entry { color: rgb(%d,%d,%d); background: white; font-family: SimSun; font-size: %dpx; "
                  "min-height: 0; padding: 0 4px; }",
                  look.red, look.green, look.blue, look.font_px);
    // Replaces the provider's earlier rules, so colour and font size do not pile up between calls.
    gtk_css_provider_load_from_data(impl->entry_css, css, -1, nullptr);
    gtk_fixed_move(GTK_FIXED(impl->fixed), impl->entry, look.rect.left, look.rect.top);
    gtk_widget_set_size_request(impl->entry, look.rect.width(), look.rect.height());
    gtk_entry_set_text(GTK_ENTRY(impl->entry), text.c_str());
    gtk_widget_show(impl->entry);
    gtk_widget_grab_focus(impl->entry);
    // Everything is selected, so typing replaces the starting text.
    gtk_editable_select_region(GTK_EDITABLE(impl->entry), 0, -1);
  });
}

void GtkOverlaySurface::hide_entry() {
  on_main([impl = impl_] {
    // Cleared first, so later changes to the entry reach no edit window and Enter and Esc go to
    // the overlay again.
    impl->edit = 0;
    if (impl->entry) gtk_widget_hide(impl->entry);
    if (impl->window) gtk_window_set_focus(GTK_WINDOW(impl->window), nullptr);
  });
}

// Callable from any thread. The two flags are read separately, so a change may fall between them.
SurfaceStatus GtkOverlaySurface::status() const { return {impl_->mapped.load(), impl_->grabbed.load()}; }

}  // namespace norlet::platform::linux_desktop
