/*
 * Acts on the outcome of a capture session: it copies, saves, or sends the selection to a text
 * action, and answers the waiting command if there is one. The session callback enters through
 * on_screenshot_result, which restores the widget and then branches on the chosen action. Only a
 * confirmed selection sends its image back; the other branches answer without one. Text actions
 * run as a separate runtime task, and finish_text_action reports their end to the overlay by
 * message.
 */
#include "native_screenshot/session_callback.h"

#include <filesystem>

#include "core/diagnostics.h"
#include "core/neighbours.h"
#include "native_screenshot/capture_start.h"
#include "native_screenshot/screenshot_output.h"
#include "native_screenshot/screenshot_service.h"
#include "native_screenshot/screenshot_settings.h"
#include "native_screenshot/text_request.h"

namespace norlet::native_screenshot {
namespace {

void answer_without_image(ReplySlot& slot) {
  if (auto reply = slot.take()) reply->send(std::nullopt);
}

// A clipboard failure is only logged, and the waiting command still receives the image. The copy
// must come first because the send moves the pixels away.
void confirm(framework::App& app, ReplySlot& slot, CapturedImage image) {
  if (auto copied = copy_image_to_clipboard(app, image); !copied) {
    stderr_line("[screenshot] copy native selection failed: " + copied.error());
  }
  if (auto reply = slot.take()) reply->send(std::move(image));
}

void quick_save(framework::App& app, const ScreenshotOutcome& result) {
  auto dir = load_default_screenshot_dir(app);
  // With no usable folder the save dialog takes over. A name chosen there also stores its folder,
  // so the next quick save can skip the dialog. Cancelling it logs nothing.
  if (!dir) {
    auto saved = save_screenshot_as(app, result.image, result.save_as_title);
    if (!saved) stderr_line("[screenshot] save native selection fallback failed: " + saved.error());
    return;
  }
  const auto path = std::filesystem::path(*dir) / screenshot_file_name(app.desktop().clock().unix_ms());
  // A new name in a folder the user picked earlier: a link planted there is
  // not followed.
  if (auto saved = save_png(result.image, path, true); !saved) {
    stderr_line("[screenshot] save native selection to default dir failed: " + saved.error());
  }
}

// Moves the pixels out of the result, which has no usable image afterwards; the texts are copied.
// Recognising text takes the default branch and becomes CopyText.
ScreenshotTextRequest text_request(framework::App& app, ScreenshotOutcome& result) {
  ScreenshotTextRequest r;
  r.app = &app;
  r.session_id = result.session_id;
  r.failed_text = result.labels.actionFailed;
  r.empty_text = result.labels.ocrEmpty;
  switch (result.action) {
    case ActionCreateTodo:
      r.action = ScreenshotTextAction::CreateTodo;
      r.success_text = result.labels.todoCreated;
      break;
    case ActionAddNote:
      r.action = ScreenshotTextAction::AddNote;
      r.success_text = result.labels.noteCreated;
      break;
    default:
      r.action = ScreenshotTextAction::CopyText;
      r.success_text = result.labels.ocrResultOpened;
      break;
  }
  r.image = std::move(result.image);
  return r;
}

}  // namespace

void on_screenshot_result(framework::App& app, ReplySlot& slot, const ScreenshotWidgetSuspension& suspension,
                          ScreenshotResult result) {
  // Every call puts the day widget back first, whatever the outcome.
  restore_desktop_day_after_screenshot(app, suspension);
  // A session that ended without a result still has to answer, or the command would be left
  // waiting.
  if (!result) return answer_without_image(slot);
  switch (result->action) {
    case ActionConfirm:
      return confirm(app, slot, std::move(result->image));
    case ActionSave:
      quick_save(app, *result);
      return answer_without_image(slot);
    case ActionRecognizeText:
    case ActionCreateTodo:
    case ActionAddNote:
      // The command gets its answer before the recognition starts.
      answer_without_image(slot);
      return start_text_action(text_request(app, *result));
  }
  // Reached by actions without a case above, so that they too release the waiting command.
  answer_without_image(slot);
}

std::shared_ptr<SessionCallback> make_session_callback(framework::App& app, std::shared_ptr<ReplySlot> slot,
                                                       ScreenshotWidgetSuspension suspension) {
  // The slot and the suspension are copied into the callback, but the application is held by
  // reference and must outlive it.
  return std::make_shared<SessionCallback>([&app, slot, suspension](ScreenshotResult result) {
    on_screenshot_result(app, *slot, suspension, std::move(result));
  });
}

// True only when a file was chosen and both the picture and its folder were stored. Cancelling and
// failing both give false, but only a failure is logged.
bool save_as_from_overlay(framework::App& app, const CapturedImage& image, const std::string& title) {
  auto saved = save_screenshot_as(app, image, title);
  if (!saved) {
    stderr_line("[screenshot] save native selection as failed: " + saved.error());
    return false;
  }
  return saved->has_value();
}

std::optional<SaveAsHandler> make_save_as_handler(framework::App& app) {
  return SaveAsHandler([&app](CapturedImage image, const std::string& title) {
    return save_as_from_overlay(app, image, title);
  });
}

// The text request's plumbing.

const char* action_name(ScreenshotTextAction action) {
  switch (action) {
    case ScreenshotTextAction::CreateTodo:
      return "CreateTodo";
    case ScreenshotTextAction::AddNote:
      return "AddNote";
    // Leaves the switch for the shared return, which also gives a name to a value outside the
    // enumerators.
    case ScreenshotTextAction::CopyText:
      break;
  }
  return "CopyText";
}

void start_text_action(ScreenshotTextRequest request) {
  auto actions = filled_slots().screenshot_text_actions;
  // Refers to the application itself and not to the request's pointer, so it stays valid after the
  // request is moved below.
  framework::App& app = *request.app;
  if (!actions) {
    stderr_line(std::string("[screenshot-ocr] ") + action_name(request.action) + " failed: text actions are not built");
    // Without a handler the session is still told that recognition has ended, with close set to
    // false.
    return finish_text_action(app, request.session_id, false);
  }
  // Held by shared pointer, so copying the job copies a pointer and not the pixels. The job moves
  // the request out and can therefore run only once.
  auto shared = std::make_shared<ScreenshotTextRequest>(std::move(request));
  app.runtime().spawn([actions, shared] { actions->run_text_action(std::move(*shared)); });
}

void finish_text_action(framework::App& app, std::uint64_t session_id, bool close) {
  auto ns = filled_native_screenshot();
  if (!ns) return;
  auto overlay = ns->overlay(app);
  // An overlay that never started (or kept its start error) has nobody to tell.
  if (!overlay->started()) return;
  // Wakes the overlay only if the message was accepted. The session id goes with it because
  // recognition runs separately and may finish after its session has ended.
  if (overlay->queue(RecognitionFinished{session_id, close})) overlay->wake(kWakeRecognitionFinished);
}

}  // namespace norlet::native_screenshot
