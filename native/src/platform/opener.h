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

class RecordingOpener : public Opener {
 public:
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

}  // namespace norlet::platform
