/*
 * Keeps the window alive while the request is queued and checks again for closure when it runs.
 */
#include "framework/close_request.h"

namespace norlet::framework {

bool request_close(App& app, Window& window) {
  if (window.closed()) return false;
  auto self = window.shared_from_this();
  return app.post_main([&app, self] {
    if (!self->closed()) app.window_close_requested(*self);
  });
}

}  // namespace norlet::framework
