/*
 * Hands a save request to the main thread and blocks the calling thread on a future until the
 * dialog there has answered.
 */
#include "window_kit/save_dialog.h"

#include <future>
#include <memory>

#include "platform/services.h"

namespace norlet::window_kit {

std::optional<platform::DialogEntry> ask_save_path(framework::App& app, const std::string& title,
                                                   const std::string& file_name) {
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogRequest::Kind::Save;
  request.title = title;
  request.default_name = file_name;
  // A promise can only be moved; sharing it lets the posted lambda be copied.
  auto channel = std::make_shared<std::promise<std::optional<platform::DialogEntry>>>();
  auto answer = channel->get_future();
  bool posted = app.post_main([channel, request] {
    auto dialogs = platform::services().file_dialogs;
    auto chosen = dialogs->show(request);
    // An empty selection counts as a cancel, and only the first entry is used.
    if (chosen && !chosen->empty()) channel->set_value(chosen->front());
    else channel->set_value(std::nullopt);
  });
  // Leaves before the wait, since no lambda would fill the promise.
  if (!posted) return std::nullopt;
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

}  // namespace norlet::window_kit
