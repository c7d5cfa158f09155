/*
 * Carries a text action on a captured selection from recognition to delivery.
 * run_screenshot_text_action prepares the image for a note, reads the text on the blocking pool
 * and then spawns a second job that delivers and reports. deliver opens the result window for
 * CopyText and emits a workflow event for the other actions. report turns the outcome into a log
 * line or notification where one is due, then calls finish. A shared Task holds the request,
 * dependencies and image across these jobs.
 */
#include "screenshot_text_actions/text_workflow.h"

#include <memory>
#include <optional>

#include "core/diagnostics.h"
#include "native_screenshot/text_request.h"
#include "platform/services.h"
#include "screenshot_text_actions/ocr_result_window.h"
#include "screenshot_text_actions/recognition_run.h"
#include "screenshot_text_actions/text_cleanup.h"

namespace norlet::screenshot_text_actions {
namespace {

using native_screenshot::action_name;

// Rises with each workflow, while re-emits repeat the id, so the page can tell a repeat from a new
// request.
std::atomic<std::uint64_t> workflow_id_counter{1};

struct Task {
  ScreenshotTextRequest request;
  TextActionDeps deps;
  // Filled for AddNote only; otherwise the payload carries a JSON null.
  Json image_data_url = nullptr;
};

// The outcome a task reports: delivered, no text, or a failure before or in
// recognition (`early`) or while delivering.
struct Outcome {
  enum class Kind { Delivered, NoText, Failed, DeliveryFailed } kind = Kind::Delivered;
  std::string error;
};

void report(Task& task, const Outcome& outcome) {
  const auto& r = task.request;
  const char* name = action_name(r.action);
  bool close = false;
  switch (outcome.kind) {
    case Outcome::Kind::Delivered:
      close = true;
      // CopyText gets no notification on success because its result window is already on screen.
      if (r.action != ScreenshotTextAction::CopyText) show_screenshot_notification(r.success_text);
      break;
    case Outcome::Kind::NoText:
      show_screenshot_notification(r.empty_text);
      break;
    case Outcome::Kind::Failed:
      stderr_line(std::string("[screenshot-ocr] ") + name + " failed: " + outcome.error);
      show_screenshot_notification(r.failed_text);
      break;
    case Outcome::Kind::DeliveryFailed:
      stderr_line(std::string("[screenshot-ocr] open ") + name + " workflow failed: " + outcome.error);
      show_screenshot_notification(r.failed_text);
      break;
  }
  // Comes after the switch so that failed and empty outcomes end the session too; close is true
  // only for Delivered.
  if (task.deps.finish) task.deps.finish(*r.app, r.session_id, close);
}

Outcome deliver(Task& task, const std::string& recognized) {
  framework::App& app = *task.request.app;
  const std::string text = normalize_recognized_text(recognized);
  // Text of nothing but white space ends here as NoText rather than as a failure; report does not
  // log this error string.
  if (text.empty()) return {Outcome::Kind::NoText, "no text recognized"};
  std::expected<void, std::string> delivered;
  if (task.request.action == ScreenshotTextAction::CopyText) {
    try {
      // get() waits until the window code has run, which is why text can be captured by reference.
      // An exception on the way becomes a delivery failure, so report is still reached.
      delivered = app.run_on_main([&app, &text] { return open_ocr_result_window(app, text); }).get();
    } catch (const std::exception& e) {
      delivered = std::unexpected(std::string("main loop unavailable: ") + e.what());
    }
  } else {
    const std::string title = derive_workflow_title(text, title_limit(task.request.action));
    const char* action = task.request.action == ScreenshotTextAction::AddNote ? "add-note" : "create-todo";
    delivered = emit_text_workflow(app, action, text, title, task.image_data_url);
  }
  if (!delivered) return {Outcome::Kind::DeliveryFailed, delivered.error()};
  return {};
}

}  // namespace

TextActionDeps default_text_action_deps() {
  TextActionDeps d;
  // The lambda picks the overload; the bare name of recognize_screenshot_text would be ambiguous
  // here.
  d.recognize = [](const CapturedImage& image) { return recognize_screenshot_text(image); };
  d.finish = native_screenshot::finish_text_action;
  return d;
}

void show_screenshot_notification(const std::string& text) {
  auto shown = platform::services().notifier->show({"Quon", text, ""});
  // A failed notification is only logged and does not change the outcome of the action.
  if (!shown) stderr_line("[screenshot-ocr] show notification failed: " + shown.error());
}

std::expected<void, std::string> emit_text_workflow(framework::App& app, const std::string& action,
                                                    const std::string& text, const std::string& title,
                                                    const Json& image_data_url) {
  // Checked first, so a missing host becomes an error before an id is used up or a repeat is
  // scheduled.
  if (!app.window(kWorkflowHost)) return std::unexpected(std::string("desktop-day workflow host is unavailable"));
  const Json payload = {{"action", action},
                        {"id", workflow_id_counter.fetch_add(1)},
                        {"imageDataUrl", image_data_url},
                        {"text", text},
                        {"title", title}};
  app.emit_to(kWorkflowHost, kWorkflowEvent, payload);
  // The page may not listen yet when the first one arrives; it keeps the
  // first of the three by id.
  app.runtime().spawn_blocking([&app, payload] {
    // The job outlives this call, so it holds its own copy of the payload; app is held by
    // reference and must outlive the job. The sleeps block a pool thread, not a worker.
    auto& clock = app.desktop().clock();
    clock.sleep_for(kFirstReemitMs);
    app.emit_to(kWorkflowHost, kWorkflowEvent, payload);
    // The waits add up: the last emit comes kFirstReemitMs + kSecondReemitMs after the first,
    // apart from scheduling delay.
    clock.sleep_for(kSecondReemitMs);
    app.emit_to(kWorkflowHost, kWorkflowEvent, payload);
  });
  return {};
}

void run_screenshot_text_action(ScreenshotTextRequest request, TextActionDeps deps) {
  // Shared because the jobs below run after this function has returned and each needs the request
  // and dependencies.
  auto task = std::make_shared<Task>(Task{std::move(request), std::move(deps)});
  framework::App& app = *task->request.app;
  if (task->request.action == ScreenshotTextAction::AddNote) {
    // Done on the calling thread before recognition, so an image that cannot be brought under the
    // limit ends the note without its text being read.
    auto url = prepare_note_image(task->request.image, task->deps.jpeg);
    if (!url) return report(*task, {Outcome::Kind::Failed, url.error()});
    task->image_data_url = std::move(*url);
  }
  app.runtime().spawn_blocking([task, &app] {
    std::expected<std::string, std::string> recognized;
    try {
      recognized = task->deps.recognize(task->request.image);
    } catch (const std::exception& e) {
      // Turning the exception into an error value lets the second job run and report it; otherwise
      // finish would not be called.
      recognized = std::unexpected(std::string("join OCR worker: ") + e.what());
    }
    // Delivery and reporting go back to the workers: the pool is for reading.
    auto result = std::make_shared<std::expected<std::string, std::string>>(std::move(recognized));
    // Both are captured by shared pointer because the pool job may end before this one starts.
    app.runtime().spawn([task, result] {
      if (!*result) return report(*task, {Outcome::Kind::Failed, result->error()});
      report(*task, deliver(*task, **result));
    });
  });
}

void run_screenshot_text_action(ScreenshotTextRequest request) {
  run_screenshot_text_action(std::move(request), default_text_action_deps());
}

namespace {
// Stateless adapter from the interface to the free function with default dependencies, so one
// instance can take many requests.
struct TextActions : ScreenshotTextActions {
  void run_text_action(ScreenshotTextRequest request) override { run_screenshot_text_action(std::move(request)); }
};
}  // namespace

std::shared_ptr<ScreenshotTextActions> make_text_actions() { return std::make_shared<TextActions>(); }

}  // namespace norlet::screenshot_text_actions
