/*
 * Sends diagnostics to stderr: the newline joins the text before one unbuffered write, whose
 * result is deliberately ignored.
 */
#include "shell/stderr_line.h"

#include <cstdio>
#include <unistd.h>

namespace norlet::shell {

void stderr_line(std::string_view text) {
  std::string out(text);
  out += '\n';
  (void)!::write(STDERR_FILENO, out.data(), out.size());
}

std::string hr_hex(platform::HResult hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(hr));
  return buf;
}

}  // namespace norlet::shell
