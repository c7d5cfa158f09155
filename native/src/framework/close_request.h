#pragma once
// Two ways to end a window: Window::close() destroys it at once and nothing
// can veto it; a close request goes the way of the title bar's button, so the
// run event's close request can still keep the window. The window's own
// event listeners hear both: the close request and, after it, the destruction.
#include "framework/app.h"

namespace norlet::framework {

// Posted to the main thread; false when the window is already gone.
bool request_close(App& app, Window& window);

}  // namespace norlet::framework
