#include "shell/system_open.h"

namespace norlet::shell {

std::expected<void, std::string> open_with_system(const std::string&) {
  return std::unexpected("the system opener is not available in this build");
}

}  // namespace norlet::shell
