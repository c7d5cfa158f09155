#include <gio/gio.h>

#include "platform/linux/linux_services.h"

namespace norlet::platform::linux_desktop {

namespace {
std::expected<void, std::string> launch(const char* uri) {
  GError* err = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &err)) return {};
  std::string msg = err ? err->message : "no application for " + std::string(uri);
  if (err) g_error_free(err);
  return std::unexpected(msg);
}
}  // namespace

std::expected<void, std::string> GioOpener::open_url(const std::string& url) {
  if (!g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr)) return std::unexpected("not a URL: " + url);
  return launch(url.c_str());
}

// A path becomes a file URI, so its characters can never be read as a scheme
// or an option by the launched program.
std::expected<void, std::string> GioOpener::open_path(const std::string& path) {
  GError* err = nullptr;
  gchar* abs = g_canonicalize_filename(path.c_str(), nullptr);
  gchar* uri = g_filename_to_uri(abs, nullptr, &err);
  g_free(abs);
  if (!uri) {
    std::string msg = err ? err->message : "bad path";
    if (err) g_error_free(err);
    return std::unexpected(msg);
  }
  auto r = launch(uri);
  g_free(uri);
  return r;
}

}  // namespace norlet::platform::linux_desktop
