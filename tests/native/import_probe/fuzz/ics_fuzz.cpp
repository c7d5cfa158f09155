// iCalendar.
#include "fuzz_probe.h"

// The .ics name is what selects the iCalendar reader.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  norlet::import_probe::fuzz::probe_file("calendar.ics", data, size);
  return 0;
}
