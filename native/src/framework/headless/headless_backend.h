#pragma once
// The backend without pages: windows exist only in the desktop model. Tests
// attach a scripted page to a label to see what it is sent and to call
// commands as that window.
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/backend.h"

namespace norlet::framework {

// What a test page may fake about itself when it calls.
struct InvokeOverrides {
  std::optional<std::string> key = std::nullopt;     // send this invoke key instead
  std::optional<std::string> token = std::nullopt;   // send this window token instead
  std::optional<std::string> origin = std::nullopt;  // claim this origin
};

class ScriptedPage {
 public:
  ScriptedPage(App& app, std::string label) : app_(app), label_(std::move(label)) {}
  using Overrides = InvokeOverrides;
  // Calls a command as this window's page; the future holds the page's answer.
  // A dropped call never answers: wait on the future with a timeout.
  std::future<Answer> invoke(const std::string& cmd, const Json& args = Json::object(), Overrides o = {});
  // The same call posted with bytes beside it, as the page side sends byte
  // arguments; the answer keeps its bytes apart, as that page side reads it.
  // `byte_args`: the "byteArgs" list to send ([[key, length], ...]).
  std::future<Answer> post(const std::string& cmd, const Json& args, const Json& byte_args, std::string attached,
                           Overrides o = {});

  std::vector<std::pair<std::string, Json>> events() const;
  std::vector<std::string> evals() const;
  void on_event(const std::string& event, const Json& payload);
  void on_eval(const std::string& js);

 private:
  template <class Deliver>
  std::future<Answer> call(const std::string& cmd, const Json& args, const Overrides& o, Json extra,
                           Deliver deliver);

  App& app_;
  std::string label_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
  std::vector<std::string> evals_;
};

class HeadlessBackend : public Backend {
 public:
  std::string name() const override { return "headless"; }
  std::unique_ptr<MainLoop> make_loop() override;
  void attach(App& app) override { app_ = &app; }
  void create_view(Window& window) override;
  void destroy_view(Window& window) override;
  void sync_view(Window&) override {}
  void eval(Window& window, const std::string& js) override;
  void deliver_event(Window& window, const std::string& event, const Json& payload) override;
  void navigate(Window& window, const std::string& url) override;
  HeadlessDesktopServices& desktop_services() override { return services_; }

  std::shared_ptr<ScriptedPage> page(const std::string& label) const;

 private:
  App* app_ = nullptr;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<ScriptedPage>> pages_;
  HeadlessDesktopServices services_;
};

}  // namespace norlet::framework
