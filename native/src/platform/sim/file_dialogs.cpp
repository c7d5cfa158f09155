/*
 * Answers dialog requests from a first-in, first-out queue filled by push_answer, and logs each
 * request, including those that find the queue empty.
 */
#include "platform/sim/file_dialogs.h"

namespace norlet::platform {

DialogAnswer sim::FileDialogs::show(const FileDialogRequest& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
  if (answers_.empty()) return std::nullopt;
  // Moved out before the pop, which destroys the front element.
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

void sim::FileDialogs::push_answer(DialogAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

std::size_t sim::FileDialogs::pending() const {
  std::lock_guard lock(mutex_);
  return answers_.size();
}

std::vector<FileDialogRequest> sim::FileDialogs::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace norlet::platform
