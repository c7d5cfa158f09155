/*
 * Keeps one process-wide atomic window handle, created on first use as 0.
 */
#include "core/team_detail.h"

namespace norlet {

std::atomic<platform::Hwnd>& team_task_detail_hwnd() {
  static std::atomic<platform::Hwnd> hwnd{0};
  return hwnd;
}

}  // namespace norlet
