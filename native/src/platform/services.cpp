/*
 * Builds one process-wide set of service slots on the first call and hands out that same mutable
 * object each time.
 */
#include "platform/services.h"

#include "platform/folders.h"

namespace norlet::platform {

Services& services() {
  static Services s = [] {
    Services init;
    auto tmp = private_temp_dir();
    init.data_protection = std::make_shared<SecretboxDataProtection>(
        (tmp ? *tmp : local_app_data_dir("norlet-stand-ins")) / "data-protection");
    return init;
  }();
  return s;
}

}  // namespace norlet::platform
