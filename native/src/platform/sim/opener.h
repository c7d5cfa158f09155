/*
 * Declares an opener that launches nothing and instead keeps a list of what it was asked to open.
 */
#pragma once
// The simulated desktop's stand-in for platform::Opener.
#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include "platform/opener.h"

namespace norlet::platform::sim {

class Opener : public platform::Opener {
 public:
  // Comparable by value, so a test can match the whole list against expected kind and target
  // pairs.
  struct Opened {
    std::string kind;  // "url" or "path"
    std::string target;
    bool operator==(const Opened&) const = default;
  };
  std::expected<void, std::string> open_url(const std::string& url) override;
  std::expected<void, std::string> open_path(const std::string& path) override;
  std::vector<Opened> opened() const;
  void fail_with(std::string error);  // empty: succeed

 private:
  mutable std::mutex mutex_;
  std::vector<Opened> opened_;
  std::string error_;
};

}  // namespace norlet::platform::sim
