#pragma once
// Opens a URL in the default browser or a file with its default application.
#include <expected>
#include <mutex>
#include <string>
#include <vector>

namespace norlet::platform {

class Opener {
 public:
  virtual ~Opener() = default;
  virtual std::expected<void, std::string> open_url(const std::string& url) = 0;
  virtual std::expected<void, std::string> open_path(const std::string& path) = 0;
};

}  // namespace norlet::platform
