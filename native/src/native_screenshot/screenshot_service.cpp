/*
 * Connects the application to the screenshot overlay: it holds the one overlay service, starts and
 * cancels captures through it, and answers the page command that asks for a capture. The service
 * is created on demand for the current application and dropped by the plugin's teardown. A mutex
 * guards the pointer to the service and the application it belongs to, and is held only while
 * these are read or swapped. Commands, teardown and the test operation find the object through the
 * filled slots.
 */
#include "native_screenshot/screenshot_service.h"

#include "core/diagnostics.h"
#include "core/try.h"
#include "framework/test_ops.h"
#include "native_screenshot/screenshot_png.h"
#include "platform/services.h"

namespace norlet::native_screenshot {

std::shared_ptr<OverlayService> NativeScreenshot::overlay(framework::App& app) {
  std::lock_guard lock(mutex_);
  // A service is tied to one application, so a call with a different one replaces it; a repeated
  // call with the same one returns the same service.
  if (!overlay_ || app_ != &app) {
    app_ = &app;
    auto capture = platform::services().screen_capture;
    OverlayOptions options;
    options.surface = platform::services().overlay_surface;
    // Holds the application by reference, so the application has to outlive the service and any
    // job it hands over.
    options.fallback = [&app](std::function<void()> job) { app.runtime().spawn_blocking(std::move(job)); };
    options.cursor = [capture] { return capture->cursor_position(); };
    overlay_ = std::make_shared<OverlayService>(app.desktop(), std::move(options));
  }
  return overlay_;
}

void NativeScreenshot::shutdown() {
  // Declared outside the locked block, so that if this is the last reference, the service is
  // destroyed after the mutex is released and doesn't hold up other callers of overlay().
  std::shared_ptr<OverlayService> gone;
  {
    std::lock_guard lock(mutex_);
    gone = std::move(overlay_);
    app_ = nullptr;
  }
}

std::expected<bool, std::string> NativeScreenshot::start(framework::App& app, std::shared_ptr<CaptureReply> reply) {
  auto capture = platform::services().screen_capture;
  // The qualified name selects the free function; unqualified, it would find the member function
  // of the same name.
  return native_screenshot::start_native_screenshot(app, {overlay(app), capture}, std::move(reply));
}

// Starts with no reply, so no caller receives the image. The flag inside a successful result is
// dropped, and a start that returns false still counts as success here.
Done NativeScreenshot::start_native_screenshot(framework::App& app) {
  auto started = start(app, nullptr);
  NORLET_TRY(started);
  return {};
}

Done NativeScreenshot::start_native_screenshot_service(framework::App& app) { return overlay(app)->started(); }

void NativeScreenshot::prewarm_screen_capture() {
  // The pointer is copied under the lock and used after it. It is null until overlay() has been
  // called and again after shutdown; the monitor lookup is then skipped and only the capture
  // backend is prewarmed.
  framework::App* app = nullptr;
  {
    std::lock_guard lock(mutex_);
    app = app_;
  }
  // Reads the primary monitor and one pixel, and drops both.
  if (app) {
    auto monitors = app->desktop().monitors();
    (void)choose_monitor(monitors, std::nullopt);
  }
  platform::services().screen_capture->prewarm();
}

void NativeScreenshot::cancel_native_screenshot(framework::App& app) {
  auto service = overlay(app);
  if (!service->started()) return;
  (void)service->queue(Cancel{});
  service->wake(kWakeCancel);
}

std::shared_ptr<NativeScreenshot> make_screen_capture() { return std::make_shared<NativeScreenshot>(); }

std::shared_ptr<NativeScreenshot> filled_native_screenshot() {
  return std::dynamic_pointer_cast<NativeScreenshot>(filled_slots().screen_capture);
}

namespace {
// The overlay's state as the overlay thread last published it.
std::expected<Json, std::string> overlay_state(framework::App& app, const Json&) {
  auto ns = filled_native_screenshot();
  if (!ns) return std::unexpected(std::string("screen capture is not built"));
  auto service = ns->overlay(app);
  // The snapshot is taken after this wait, and a service that isn't started is not waited for.
  if (service->started()) service->turn().wait();
  const auto s = service->snapshot();
  const auto& r = s.selection;
  Json buttons = Json::array();
  for (const auto& [id, b] : s.buttons) buttons.push_back({{"id", id}, {"rect", {b.left, b.top, b.right, b.bottom}}});
  // Shown is the overlay's word; mapped and grabbed the display's, and only
  // with the grab does input sent now reach the overlay.
  const auto surface = service->options().surface;
  // Without a surface a default status stands in, so the reply keeps the same keys.
  const auto display = surface ? surface->status() : platform::SurfaceStatus{};
  return Json{{"session", s.session},
              {"sessionId", s.session_id},
              {"visible", s.visible},
              {"mapped", display.mapped},
              {"grabbed", display.grabbed},
              {"hasSelection", s.has_selection},
              {"selection", {r.left, r.top, r.right, r.bottom}},
              {"tool", s.tool},
              {"annotations", s.annotations},
              {"busy", s.busy},
              {"editing", s.editing},
              {"windowRects", s.window_rects},
              {"hoveredWindow", s.hovered_window ? Json{s.hovered_window->left, s.hovered_window->top,
                                                        s.hovered_window->right, s.hovered_window->bottom}
                                                 : Json()},
              {"buttons", buttons}};
}
}  // namespace

framework::Plugin native_screenshot_plugin() {
  framework::Plugin plugin;
  plugin.name = "native-screenshot";
  plugin.setup = [](framework::App&) -> std::expected<void, std::string> {
    framework::add_test_op("screenshot_overlay", overlay_state);
    return {};
  };
  plugin.teardown = [](framework::App&) {
    // Looks the object up at teardown instead of keeping it from setup, so it ends whatever
    // overlay is in the slot by then and does nothing for an empty slot.
    if (auto ns = filled_native_screenshot()) ns->shutdown();
  };
  return plugin;
}

namespace {

// Has two modes. Without consumeResult it answers as soon as the start is known to have worked or
// failed; with it, a successful start leaves the answer to the reply, which sends the picture as a
// data URL.
void start_screenshot_capture(framework::App& app, framework::Call call) {
  auto consume = framework::arg<bool>(call, "consumeResult");
  if (!consume) return call.responder.answer(fail(consume.error()));
  auto ns = filled_native_screenshot();
  if (!ns) return call.responder.answer(fail(std::string("screen capture is not built")));
  if (!*consume) {
    auto started = ns->start(app, nullptr);
    if (!started) return call.responder.answer(fail(started.error()));
    return call.responder.answer(ok());
  }
  // Copied into the reply because the selection can end long after this function has returned.
  auto responder = call.responder;
  auto reply = std::make_shared<CaptureReply>([responder](std::optional<CapturedImage> image) mutable {
    // No image, as after a cancelled or saved selection, is a success without a value, not an
    // error.
    if (!image) return responder.answer(ok());
    auto png = encode_png(*image);
    if (!png) return responder.answer(fail("encode selection: " + png.error()));
    responder.answer(ok(Json("data:image/png;base64," + base64(*png))));
  });
  auto started = ns->start(app, reply);
  // Covers a start that failed and one that returned false; the second is answered as success
  // without an image.
  if (!started || !*started) {
    // The command answers for itself: the reply must not answer too.
    reply->disarm();
    return call.responder.answer(started ? ok() : fail(started.error()));
  }
}

}  // namespace

std::vector<CommandEntry> capture_commands() {
  return {{"start_screenshot_capture", CommandMode::Task, start_screenshot_capture}};
}

}  // namespace norlet::native_screenshot
