#pragma once
// The share-wide budget of access-code compares for addresses that have not
// proved the code: however many addresses guess, the code is compared at most
// this often, and every compare waits for its turn in the order it came.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace norlet::local_share {

struct GuessBudgetLimits {
  // Two compares a second leave a six-digit code days of guessing.
  std::chrono::milliseconds interval{500};
  std::size_t burst = 5;  // compares at once after a quiet spell
  // A compare whose turn is further off than this is not queued.
  std::chrono::milliseconds longest_wait{20000};
};

// Addresses that proved the code are remembered (a bounded number) and skip the budget.
inline constexpr std::size_t kMaxProvenAddresses = 1024;

class ShareGuessBudget {
 public:
  using Clock = std::chrono::steady_clock;

  // Reserves the next turn; nothing when the queue is already longer than the longest wait.
  std::optional<Clock::time_point> reserve(Clock::time_point now);
  void set_limits(const GuessBudgetLimits& limits);

  bool proven(const std::string& peer_ip) const;
  void remember_proven(const std::string& peer_ip);

 private:
  mutable std::mutex mutex_;
  GuessBudgetLimits limits_;
  std::optional<Clock::time_point> next_turn_;
  std::set<std::string> proven_;
};

}  // namespace norlet::local_share
