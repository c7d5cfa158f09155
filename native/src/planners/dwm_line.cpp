/*
 * Formats the result code of a compositor call and writes it as one line to standard error.
 */
#include "planners/dwm_line.h"

#include <cstdio>

#include "core/diagnostics.h"

namespace norlet::planners {

void write_dwm_line(const std::string& tag, const char* call, platform::HResult hr) {
  // Room for eight hexadecimal digits and the terminator.
  char code[16];
  std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(hr));
  stderr_line("[" + tag + "] " + call + " hr=0x" + code);
}

}  // namespace norlet::planners
