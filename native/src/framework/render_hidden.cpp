/*
 * Stores the mark as a window property in the desktop model, then has the backend sync the view.
 */
#include "framework/render_hidden.h"

namespace norlet::framework {

bool set_render_hidden(App& app, Window& window) {
  if (window.closed() || !app.desktop().set_prop(window.hwnd(), kRenderHiddenProp, 1)) return false;
  auto self = window.shared_from_this();
  return app.post_main([&app, self] {
    // The window may close before this task runs; self keeps the object alive.
    if (!self->closed()) app.backend().sync_view(*self);
  });
}

bool renders_hidden(App& app, const Window& window) {
  return app.desktop().get_prop(window.hwnd(), kRenderHiddenProp).value_or(0) != 0;
}

}  // namespace norlet::framework
