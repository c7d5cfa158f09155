/*
 * Stands in for the windowing and web view side without showing anything. Each window label maps
 * to a scripted page that records the events and scripts sent to it, and whose own calls go
 * through the main loop into the app's page message handler, with the answer coming back through a
 * future. Creating a view registers a fresh page and reports its load as started and finished,
 * unless a refusal was set for that label, which makes the creation throw once. Records and the
 * page map are guarded by mutexes, so they can be read while the main loop runs.
 */
#include "framework/headless/headless_backend.h"

#include <stdexcept>

#include "framework/headless/refused_views.h"

namespace norlet::framework {

// A call as the page's bridge sends it, delivered on the main thread as the
// web view delivers it; `deliver` hands over the window, origin and envelope.
template <class Deliver>
std::future<Answer> ScriptedPage::call(const std::string& cmd, const Json& args, const Overrides& o,
                                       Json extra, Deliver deliver) {
  // Shared because both the posted delivery and the answer callback need it, and the callback may
  // run after this function has returned.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  auto window = app_.window(label_);
  if (!window) {
    // An unknown label gives a failed answer at once, with the text as a JSON string, so the
    // caller's future is ready without the main loop.
    promise->set_value({false, Json("window not found").dump()});
    return future;
  }
  // The key and token are the valid ones unless overridden, which lets a caller send a wrong one
  // and see how the app responds.
  Json message = {{"cmd", cmd}, {"args", args}, {"key", o.key.value_or(app_.invoke_key())},
                  {"token", o.token.value_or(window->token())}};
  if (!extra.is_null()) message.update(extra);
  // The lambda holds the window itself, so it still exists at delivery even if it was closed in
  // between.
  app_.post_main([window, origin = o.origin.value_or(kAppOrigin), text = message.dump(), promise,
                  deliver = std::move(deliver)]() mutable { deliver(*window, origin, text, promise); });
  return future;
}

std::future<Answer> ScriptedPage::invoke(const std::string& cmd, const Json& args, Overrides o) {
  return call(cmd, args, o, Json(), [this](auto& window, const std::string& origin, const std::string& text,
                                           std::shared_ptr<std::promise<Answer>> promise) {
    // A scripted page reads text, as the web view's script messages carry it.
    app_.handle_page_message(window, origin, text, [promise](Answer a) {
      // The text has to be made before the bytes are cleared, or an answer held in bytes would be
      // lost.
      a.json = answer_text(a);
      a.bytes.clear();
      promise->set_value(std::move(a));
    });
  });
}

std::future<Answer> ScriptedPage::post(const std::string& cmd, const Json& args, const Json& byte_args,
                                       std::string attached, Overrides o) {
  // Held through a pointer so the delivery lambda stays cheap to copy; the bytes are moved out at
  // delivery, which happens once. Unlike invoke, the answer keeps its bytes.
  auto held = std::make_shared<std::string>(std::move(attached));
  return call(cmd, args, o, Json{{"byteArgs", byte_args}},
              [this, held](auto& window, const std::string& origin, const std::string& text,
                           std::shared_ptr<std::promise<Answer>> promise) {
                app_.handle_page_message(window, origin, text,
                                         [promise](Answer a) { promise->set_value(std::move(a)); },
                                         std::move(*held));
              });
}

// Returns a copy made under the lock, so the caller can walk it while further events arrive.
std::vector<std::pair<std::string, Json>> ScriptedPage::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}
std::vector<std::string> ScriptedPage::evals() const {
  std::lock_guard lock(mutex_);
  return evals_;
}
void ScriptedPage::on_event(const std::string& event, const Json& payload) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(event, payload);
}
void ScriptedPage::on_eval(const std::string& js) {
  std::lock_guard lock(mutex_);
  evals_.push_back(js);
}

std::unique_ptr<MainLoop> HeadlessBackend::make_loop() { return std::make_unique<QueueLoop>(); }

namespace {
// Shared by every headless backend in the process, hence a mutex apart from the backend's own.
std::mutex refused_mutex;
std::map<std::string, std::string> refused_views;
}  // namespace

// A second refusal for the same label, set before the first is used, replaces its reason.
void refuse_next_view(const std::string& label, std::string why) {
  std::lock_guard lock(refused_mutex);
  refused_views[label] = std::move(why);
}

void HeadlessBackend::create_view(Window& window) {
  {
    std::lock_guard refused(refused_mutex);
    if (auto it = refused_views.find(window.label()); it != refused_views.end()) {
      std::string why = std::move(it->second);
      // Spent before the throw, so the next attempt with this label succeeds. A refused creation
      // leaves any earlier page of the label in place.
      refused_views.erase(it);
      throw std::runtime_error(why);
    }
  }
  {
    std::lock_guard lock(mutex_);
    // Replaces an earlier page of the label, so its records start empty; whoever still holds the
    // old page keeps it.
    pages_[window.label()] = std::make_shared<ScriptedPage>(*app_, window.label());
  }
  // No page to load: report the load at once so the page-load hook runs.
  auto self = window.shared_from_this();
  app_->post_main([this, self] {
    // The window may have been closed between the post and this turn of the loop.
    if (self->closed()) return;
    app_->page_loaded(*self, PageLoadPhase::Started);
    app_->page_loaded(*self, PageLoadPhase::Finished);
  });
}

// The page stays in the map, so its records can still be read after the window is gone.
void HeadlessBackend::destroy_view(Window&) {}

void HeadlessBackend::eval(Window& window, const std::string& js) {
  if (auto p = page(window.label())) p->on_eval(js);
}

void HeadlessBackend::deliver_event(Window& window, const std::string& event, const Json& payload) {
  if (auto p = page(window.label())) p->on_event(event, payload);
}

// The address is set before the view is made anew, so the load reports that follow see the new
// one. A refusal waiting for this label makes a navigation throw too.
void HeadlessBackend::navigate(Window& window, const std::string& url) {
  window.set_url(url);
  create_view(window);
}

// Null for a label that never had a view, which eval and deliver_event treat as nothing to do.
std::shared_ptr<ScriptedPage> HeadlessBackend::page(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = pages_.find(label);
  return it == pages_.end() ? nullptr : it->second;
}

}  // namespace norlet::framework
