// ZIP archives: the central directory, entry checks, inflation and the
// readers of the entries inside.
#include "fuzz_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norlet::import_probe;
  auto parsed = read_archive_records(fuzz::as_text(data, size));
  if (parsed) fuzz::classify(parsed->records, "export.zip");
  return 0;
}
