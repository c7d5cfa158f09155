// SpreadsheetML and its pull reader. The input goes to the XML reader even
// without the workbook markers the probe looks for first.
#include "fuzz_probe.h"
#include "import_probe/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norlet::import_probe;
  auto text = decode_import_text(fuzz::as_text(data, size));
  if (!text) return 0;
  auto records = read_spreadsheetml_records(*text);
  if (records) fuzz::classify(*records, "calendar.xls");
  return 0;
}
