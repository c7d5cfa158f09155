/*
 * Spaces compares one interval apart by moving a single next-turn time forward, while a separate
 * set names the addresses that skip it.
 */
#include "local_share/share_guess_budget.h"

namespace norlet::local_share {

std::optional<ShareGuessBudget::Clock::time_point> ShareGuessBudget::reserve(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // A quiet spell leaves room for `burst` turns at once, no more.
  auto earliest = now - limits_.interval * static_cast<long>(limits_.burst > 0 ? limits_.burst - 1 : 0);
  auto base = next_turn_ && *next_turn_ > earliest ? *next_turn_ : earliest;
  auto turn = base < now ? now : base;
  // Returning before next_turn_ moves keeps refused callers from lengthening the queue.
  if (turn - now > limits_.longest_wait) return std::nullopt;
  // With 500 ms and a burst of 5, base starts 2000 ms back: five simultaneous calls get now, the
  // sixth now + 500 ms.
  next_turn_ = base + limits_.interval;
  return turn;
}

void ShareGuessBudget::set_limits(const GuessBudgetLimits& limits) {
  std::lock_guard lock(mutex_);
  limits_ = limits;
}

bool ShareGuessBudget::proven(const std::string& peer_ip) const {
  std::lock_guard lock(mutex_);
  return proven_.count(peer_ip) != 0;
}

void ShareGuessBudget::remember_proven(const std::string& peer_ip) {
  std::lock_guard lock(mutex_);
  if (proven_.size() >= kMaxProvenAddresses && !proven_.count(peer_ip)) return;
  proven_.insert(peer_ip);
}

}  // namespace norlet::local_share
