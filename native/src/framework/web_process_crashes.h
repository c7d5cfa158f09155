#pragma once
// What to do for the windows of a web process that died: load their pages
// again, unless the process died the time before less than a minute ago. A
// page that takes its process down as it loads would otherwise loop forever.
#include <cstdint>
#include <optional>

namespace norlet::framework {

inline constexpr std::uint64_t kCrashLoopWindowMs = 60'000;

enum class CrashRecovery { Reload, ShowError };

class CrashHistory {
 public:
  // One death of the process at `now_ms` (monotonic milliseconds).
  CrashRecovery record(std::uint64_t now_ms) {
    bool again = last_ms_ && now_ms - *last_ms_ < kCrashLoopWindowMs;
    last_ms_ = now_ms;
    return again ? CrashRecovery::ShowError : CrashRecovery::Reload;
  }

 private:
  std::optional<std::uint64_t> last_ms_;
};

}  // namespace norlet::framework
