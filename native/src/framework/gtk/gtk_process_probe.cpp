/*
 * Locates the web extension's folder beside the running executable, and asks a page for its
 * process id through an asynchronous WebKit message whose reply reaches a callback.
 */
#include "framework/gtk/gtk_process_probe.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "framework/gtk/process_probe/process_probe_message.h"

namespace norlet::framework {

std::optional<std::string> process_probe_dir() {
  std::error_code ec;
  // The link resolves to the executable's real path, whatever the working directory.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  auto dir = exe.parent_path() / kProcessProbeFolder;
  if (!std::filesystem::is_directory(dir, ec)) return std::nullopt;
  return dir.string();
}

void ask_web_process_id(WebKitWebView* web, std::function<void(long pid)> done) {
  // The C callback carries one pointer, so the function lives on the heap until the reply arrives.
  auto* pending = new std::function<void(long)>(std::move(done));
  webkit_web_view_send_message_to_page(
      web, webkit_user_message_new(kProcessIdMessage, nullptr), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership back, freeing the function after it has run.
        std::unique_ptr<std::function<void(long)>> answer(static_cast<std::function<void(long)>*>(data));
        GError* error = nullptr;
        WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
        long pid = 0;
        if (reply) {
          GVariant* value = webkit_user_message_get_parameters(reply);
          // Reading an int64 requires that exact type; any other reply leaves 0.
          if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_INT64)) pid = static_cast<long>(g_variant_get_int64(value));
          g_object_unref(reply);
        }
        if (error) g_error_free(error);
        (*answer)(pid);
      },
      pending);
}

}  // namespace norlet::framework
