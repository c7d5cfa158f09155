/*
 * Keeps one optional wait function per application in a mutex-guarded map, which the backend fills
 * and callers consult through wait_off_screen.
 */
#include "framework/off_screen.h"

#include <map>
#include <mutex>

namespace norlet::framework {

namespace {
std::mutex waits_mutex;
std::map<const App*, OffScreenWait> waits;
}  // namespace

void set_off_screen_wait(App& app, OffScreenWait wait) {
  std::lock_guard lock(waits_mutex);
  if (wait) waits[&app] = std::move(wait);
  else waits.erase(&app);
}

bool wait_off_screen(App& app, const std::vector<std::shared_ptr<Window>>& windows, std::chrono::milliseconds bound) {
  // The function is copied out and called without the lock, so a long wait does not block other
  // applications or set_off_screen_wait.
  OffScreenWait wait;
  {
    std::lock_guard lock(waits_mutex);
    if (auto it = waits.find(&app); it != waits.end()) wait = it->second;
  }
  return !wait || wait(windows, std::chrono::steady_clock::now() + bound);
}

}  // namespace norlet::framework
