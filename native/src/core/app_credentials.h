#pragma once
#include <mutex>
#include <string>

namespace norlet::framework { class App; }

namespace norlet {

// The session every window shares. Each value has its own lock so a reader of
// the theme never waits for a writer of the user info.
class AppCredentials {
 public:
  static constexpr const char* kDefaultServer = "http://127.0.0.1:8000";
  static constexpr const char* kDefaultTheme = "dark";

  std::string token() const { std::lock_guard l(token_m_); return token_; }
  void set_token(std::string v) { std::lock_guard l(token_m_); token_ = std::move(v); }
  bool has_token() const { std::lock_guard l(token_m_); return !token_.empty(); }

  std::string server() const { std::lock_guard l(server_m_); return server_; }
  void set_server(std::string v) { std::lock_guard l(server_m_); server_ = std::move(v); }

  std::string user_info() const { std::lock_guard l(user_m_); return user_info_; }
  void set_user_info(std::string v) { std::lock_guard l(user_m_); user_info_ = std::move(v); }

  std::string theme() const { std::lock_guard l(theme_m_); return theme_; }
  void set_theme(std::string v) { std::lock_guard l(theme_m_); theme_ = std::move(v); }

 private:
  mutable std::mutex token_m_;
  std::string token_;
  mutable std::mutex server_m_;
  std::string server_ = kDefaultServer;
  mutable std::mutex user_m_;
  std::string user_info_;
  mutable std::mutex theme_m_;
  std::string theme_ = kDefaultTheme;
};

// True when the credentials are registered and hold a session token.
bool is_logged_in(const framework::App& app);

}  // namespace norlet
