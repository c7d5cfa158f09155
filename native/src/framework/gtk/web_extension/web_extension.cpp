// Loaded into every web process of the program.
#include <unistd.h>

#include <cstdio>

#include <webkit2/webkit-web-extension.h>

#include "framework/gtk/engine_allocator.h"
#include "framework/gtk/web_extension/web_extension_messages.h"

namespace {

// FALSE leaves messages of other names unhandled. The reply reuses the request's name and carries
// the process id as a 64-bit integer.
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

// Start data that is absent or of another type leaves the process as it is; the check must precede
// g_variant_get, which requires a matching type.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
  auto* start = const_cast<GVariant*>(data);
  if (!start || !g_variant_is_of_type(start, G_VARIANT_TYPE(norlet::kWebExtensionDataType))) return;
  // g_variant_get writes a full gboolean, an int, so a C++ bool would be too small here.
  gboolean answer_process_id = FALSE;
  double period_ms = 0;
  g_variant_get(start, norlet::kWebExtensionDataType, &answer_process_id, &period_ms);
  if (!norlet::framework::set_engine_scavenge_period(period_ms))
    std::fprintf(stderr, "[gtk] web process %d: the engine's allocator has no scavenge period to set\n",
                 static_cast<int>(getpid()));
  // The scavenge period is set in either case, but pages answer the process-id message only when
  // the start data asks for it.
  if (answer_process_id) g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
