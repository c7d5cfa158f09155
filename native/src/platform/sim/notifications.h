/*
 * Declares a notifier that stores notifications for a test to read back, or refuses them on
 * demand.
 */
#pragma once
// The simulated desktop's stand-in for platform::Notifier.
#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include "platform/notifications.h"

namespace norlet::platform::sim {

class Notifier : public platform::Notifier {
 public:
  std::expected<void, std::string> show(const Notification& n) override;
  std::vector<Notification> shown() const;
  void fail_with(std::string error);

 private:
  mutable std::mutex mutex_;
  std::vector<Notification> shown_;
  // While empty, show succeeds; otherwise this text is its error.
  std::string error_;
};

}  // namespace norlet::platform::sim
