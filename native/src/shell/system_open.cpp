/*
 * Picks the opener call by first character: a leading slash means open_path, anything else, empty
 * text included, open_url.
 */
#include "shell/system_open.h"

#include "platform/services.h"

namespace norlet::shell {

std::expected<void, std::string> open_with_system(const std::string& target) {
  auto opener = platform::services().opener;
  if (!target.empty() && target.front() == '/') return opener->open_path(target);
  return opener->open_url(target);
}

}  // namespace norlet::shell
