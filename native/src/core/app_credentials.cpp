/*
 * Missing credentials and an empty token both count as logged out.
 */
#include "core/app_credentials.h"

#include "framework/app.h"

namespace norlet {

bool is_logged_in(const framework::App& app) {
  auto creds = app.try_state<AppCredentials>();
  return creds && creds->has_token();
}

}  // namespace norlet
