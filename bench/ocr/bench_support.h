#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "recognition/embedded_models.h"
#include "recognition/pipeline.h"

namespace norlet::recognition::bench {

inline OcrEngineHolder must_build_holder() {
  auto holder = build_embedded_engine_holder();
  if (!holder) {
    std::fprintf(stderr, "[ocr-bench] %s\n", holder.error().text().c_str());
    std::exit(1);
  }
  return std::move(*holder);
}

// Current resident set in KiB, from /proc.
inline long rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

inline long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// Starts the peak over from the current resident set (Linux 4.0 and later).
inline void reset_peak_rss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace norlet::recognition::bench
