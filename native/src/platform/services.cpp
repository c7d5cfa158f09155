#include "platform/services.h"

namespace norlet::platform {

Services& services() {
  static Services s;
  return s;
}

}  // namespace norlet::platform
