#pragma once
// The operating system's own text recognition, used when the program's
// engine cannot read a selection.
#include <cstdint>
#include <deque>
#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace norlet::platform {

class SystemOcr {
 public:
  virtual ~SystemOcr() = default;
  // The longest side the service accepts; callers scale larger images down.
  virtual std::uint32_t max_image_dimension() const = 0;
  // The text as the service returns it (possibly empty), or its error text.
  // `languages` is "eng" or "chi_sim+eng"; missing language data is an error.
  // May be called on several threads at once.
  virtual std::expected<std::string, std::string> recognize(const RgbaImage& image, const std::string& languages) = 0;
};

// Stand-in answering from a queue; with nothing queued it answers an empty text.
class ScriptedSystemOcr : public SystemOcr {
 public:
  struct Request {
    std::uint32_t width = 0, height = 0;
    std::string languages;
  };
  explicit ScriptedSystemOcr(std::uint32_t max_dimension = 4096) : max_(max_dimension) {}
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

}  // namespace norlet::platform
