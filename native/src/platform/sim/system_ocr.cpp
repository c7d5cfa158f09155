/*
 * Answers recognition requests from a first-in, first-out queue and logs each request's size and
 * languages, with one mutex over both.
 */
#include "platform/sim/system_ocr.h"

namespace norlet::platform::sim {

std::expected<std::string, std::string> SystemOcr::recognize(const RgbaImage& image,
                                                                      const std::string& languages) {
  std::lock_guard lock(mutex_);
  // Logged before the queue is looked at, so requests answered with an error or an empty text
  // count too.
  requests_.push_back({image.width, image.height, languages});
  if (answers_.empty()) return std::string();
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

void SystemOcr::push_answer(std::expected<std::string, std::string> answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

std::vector<SystemOcr::Request> SystemOcr::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace norlet::platform::sim
