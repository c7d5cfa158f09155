#pragma once
// Addresses as the GTK backend reads them.
#include <cstring>
#include <string>

#include "framework/app.h"

namespace norlet::framework::gtk_urls {

inline constexpr const char* kScheme = "norlet";

// A window's page path and query as the address its view loads.
inline std::string page_url(const std::string& url) {
  if (url.starts_with(std::string(kScheme) + ":") || url.starts_with("about:")) return url;
  std::string path = url;
  while (!path.empty() && path[0] == '/') path.erase(0, 1);
  return std::string(kAppOrigin) + "/" + path;
}

// scheme://host[:port]; empty when the address has no authority.
inline std::string origin_of(const char* uri) {
  if (!uri) return {};
  std::string u = uri;
  auto scheme_end = u.find("://");
  if (scheme_end == std::string::npos) return {};
  return u.substr(0, u.find_first_of("/?#", scheme_end + 3));
}

// Everything after the origin, without a fragment: "/settings.html?section=x".
inline std::string path_and_query(const char* uri) {
  std::string u = uri ? uri : "";
  auto scheme_end = u.find("://");
  if (scheme_end == std::string::npos) return "/";
  auto start = u.find_first_of("/?#", scheme_end + 3);
  if (start == std::string::npos) return "/";
  std::string rest = u.substr(start);
  if (auto hash = rest.find('#'); hash != std::string::npos) rest.resize(hash);
  if (rest.empty() || rest[0] != '/') rest = std::string("/") + rest;
  return rest;
}

// Only the program's origin loads in a window (and the empty documents frames start with).
inline bool allowed_navigation(const char* uri) {
  if (!uri) return false;
  if (std::strcmp(uri, "about:blank") == 0 || std::strcmp(uri, "about:srcdoc") == 0) return true;
  return origin_of(uri) == kAppOrigin;
}

// "blob:norlet://localhost/<id>": an object the page itself made.
inline bool own_blob(const char* uri) {
  if (!uri || std::strncmp(uri, "blob:", 5) != 0) return false;
  return origin_of(uri + 5) == kAppOrigin;
}

}  // namespace norlet::framework::gtk_urls
