#pragma once
// Waits for something another thread does, on the real clock but bounded:
// for what no virtual clock or main-loop turn can hand over (a child process,
// a socket peer).
#include <chrono>
#include <functional>
#include <thread>

namespace norlet::test {

inline bool eventually(const std::function<bool()>& check,
                       std::chrono::milliseconds timeout = std::chrono::seconds(2)) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return check();
}

}  // namespace norlet::test
