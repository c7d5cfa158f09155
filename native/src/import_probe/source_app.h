#pragma once
#include <string>
#include <vector>

#include "import_probe/source_record.h"

namespace norlet::import_probe {

struct SourceApp {
  std::string id;
  double confidence = 0.0;
};

// Guesses the app that wrote the export from the source names and the keys
// of the first record.
SourceApp detect_source_app(const std::vector<std::string>& source_names, const ImportSourceRecord& first);

}  // namespace norlet::import_probe
