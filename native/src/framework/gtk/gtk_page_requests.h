#pragma once
// What a page asks of the desktop through the web view: a file chooser for
// <input type=file>, a destination for a download, access to a microphone.
#include <webkit2/webkit2.h>

namespace norlet::framework {

class GtkBackend;
struct GtkView;

// File chooser and user-media permission of one view.
void connect_page_requests(GtkView& view);

// Downloads of every view of one web context.
void connect_downloads(WebKitWebContext* context, GtkBackend& backend);

}  // namespace norlet::framework
