#pragma once
#include <cstdint>
#include <mutex>

namespace norlet {

// The keep-awake power request and what the user asked for. The request is
// created on first use and released when the process ends.
struct KeepAwake {
  std::mutex mutex;
  std::uint64_t power_request = 0;  // 0: none yet
  bool system_required_active = false;
  bool display_required_active = false;
  bool enabled = false;
  bool keep_display_on = false;
  bool supported = true;
};

}  // namespace norlet
