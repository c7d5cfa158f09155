#pragma once
#include <mutex>
#include <optional>

#include "platform/power_requests.h"

namespace norlet {

// The keep-awake power request and what the user asked for. The request is
// created on first use, kept for the life of the process and released by the
// system when the process ends. One lock guards every field.
struct KeepAwake {
  std::mutex mutex;
  std::optional<platform::PowerRequest> power_request;
  bool system_active = false;   // the system-required request is set
  bool display_active = false;  // the display-required request is set
  bool enabled = false;         // last asked for by the page
  bool keep_display_on = false; // last asked for by the page
  // False once a power request could not be created (no session bus); the
  // next successful creation makes it true again.
  bool supported = true;
};

}  // namespace norlet
