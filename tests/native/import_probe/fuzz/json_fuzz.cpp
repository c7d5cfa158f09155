// JSON documents and JSONL.
#include "fuzz_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  norlet::import_probe::fuzz::probe_file("export.json", data, size);
  return 0;
}
