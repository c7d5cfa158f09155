#pragma once
// The simulated desktop's stand-in for platform::SystemOcr.
#include <cstdint>
#include <deque>
#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system_ocr.h"

namespace norlet::platform::sim {

// Stand-in answering from a queue; with nothing queued it answers an empty text.
class SystemOcr : public platform::SystemOcr {
 public:
  struct Request {
    std::uint32_t width = 0, height = 0;
    std::string languages;
  };
  explicit SystemOcr(std::uint32_t max_dimension = 4096) : max_(max_dimension) {}
  std::uint32_t max_image_dimension() const override { return max_; }
  std::expected<std::string, std::string> recognize(const RgbaImage& image, const std::string& languages) override;
  void push_answer(std::expected<std::string, std::string> answer);
  std::vector<Request> requests() const;

 private:
  std::uint32_t max_;
  mutable std::mutex mutex_;
  std::deque<std::expected<std::string, std::string>> answers_;
  std::vector<Request> requests_;
};

}  // namespace norlet::platform::sim
