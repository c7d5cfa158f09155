/*
 * Puts each stderr line together in memory before writing it, and formats result codes as hex.
 */
#include "core/diagnostics.h"

#include <cstdio>
#include <unistd.h>

namespace norlet {

void stderr_line(std::string_view text) {
  std::string out(text);
  out += '\n';
  (void)!::write(STDERR_FILENO, out.data(), out.size());
}

void diagnostic(std::string_view tag, std::string_view message) {
  std::string line = "[";
  line.append(tag);
  line.append("] ");
  line.append(message);
  stderr_line(line);
}

std::string hr_hex(platform::HResult hr) {
  char buf[16];
  // The unsigned cast prints a negative code as its bits: -1 gives 0xffffffff.
  std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(hr));
  return buf;
}

}  // namespace norlet
