// Loaded into every web process of a test run: answers a view's question
// which process its page runs in.
#include <unistd.h>

#include <webkit2/webkit-web-extension.h>

#include "framework/gtk/process_probe/process_probe_message.h"

namespace {

gboolean on_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), norlet::kProcessIdMessage) != 0) return FALSE;
  WebKitUserMessage* reply =
      webkit_user_message_new(norlet::kProcessIdMessage, g_variant_new_int64(static_cast<gint64>(getpid())));
  webkit_user_message_send_reply(message, reply);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
