#pragma once
// Desktop notifications (toasts).
#include <expected>
#include <mutex>
#include <string>
#include <vector>

namespace norlet::platform {

struct Notification {
  std::string title;
  std::string body;
  std::string icon;  // a file path or an icon name; may be empty
  bool operator==(const Notification&) const = default;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual std::expected<void, std::string> show(const Notification& n) = 0;
};

}  // namespace norlet::platform
