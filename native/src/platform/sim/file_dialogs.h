#pragma once
// The simulated desktop's stand-in for platform::FileDialogs.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_dialogs.h"

namespace norlet::platform::sim {

// Stand-in that answers from a queue and records what was asked. With no
// queued answer it cancels.
class FileDialogs : public platform::FileDialogs {
 public:
  DialogAnswer show(const FileDialogRequest& request) override;
  void push_answer(DialogAnswer answer);
  std::size_t pending() const;
  std::vector<FileDialogRequest> requests() const;

 private:
  mutable std::mutex mutex_;
  std::deque<DialogAnswer> answers_;
  std::vector<FileDialogRequest> requests_;
};

}  // namespace norlet::platform::sim
