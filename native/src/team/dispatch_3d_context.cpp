// The workbench's context, its addresses and its scripts, and the wait for a
// workbench that is still closing.
#include <algorithm>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <mutex>

#include "platform/clock.h"
#include "window_kit/page_data.h"
#include "window_kit/window_helpers.h"
#include "team/dispatch_3d.h"

namespace norlet::team {

std::atomic<bool>& dispatch_3d_closing() {
  static std::atomic<bool> closing{false};
  return closing;
}

void on_dispatch_3d_window_event(framework::WindowEventKind kind) {
  if (kind == framework::WindowEventKind::CloseRequested) dispatch_3d_closing() = true;
  if (kind == framework::WindowEventKind::Destroyed) dispatch_3d_closing() = false;
}

int clamp_widget_opacity(std::optional<std::int64_t> percent) {
  if (!percent) return kDefaultWidgetOpacity;
  return static_cast<int>(std::clamp<std::int64_t>(*percent, 60, 100));
}

Json dispatch_3d_context(const std::string& team_id, const std::string& team_name, const std::string& theme,
                         int widget_opacity, const Json& member_snapshot) {
  // Inserted in sorted order: the JSON type keeps insertion order.
  return Json{{"memberSnapshot", member_snapshot},
              {"teamId", team_id},
              {"teamName", team_name},
              {"theme", theme},
              {"widgetOpacity", widget_opacity}};
}

// The opening page's language, when it is one of the two: the workbench keeps
// its own storage, where no language was ever chosen.
Json with_language(Json context, const std::string& lang) {
  if (lang == "zh-CN" || lang == "en-US") context["lang"] = lang;
  return context;
}

std::expected<Json, std::string> read_dispatch_3d_context(framework::App& app, const Json& context) {
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = context.find(key);
    if (it == context.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  if (!context.is_object()) return std::unexpected("3D workbench teamId is missing");
  auto team_id = text("teamId");
  if (!team_id || team_id->empty()) return std::unexpected("3D workbench teamId is missing");
  std::optional<std::int64_t> opacity;
  if (auto it = context.find("widgetOpacity"); it != context.end() && it->is_number_integer()) {
    // Beyond the signed range counts as not given, like a fraction.
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
      opacity = it->get<std::int64_t>();
    }
  }
  auto snapshot = context.find("memberSnapshot");
  return with_language(dispatch_3d_context(*team_id, text("teamName").value_or(""),
                                           window_kit::resolve_theme(app, text("theme").value_or("")),
                                           clamp_widget_opacity(opacity), snapshot == context.end() ? Json(nullptr) : *snapshot),
                       text("lang").value_or(""));
}

std::string launcher_url(const std::string& theme, int widget_opacity, const Json& context) {
  return "dispatch-3d-launcher.html?theme=" + window_kit::encode_query_value(theme) +
         "&widgetOpacity=" + std::to_string(widget_opacity) + "&ctx=" + window_kit::encode_query_value(context.dump());
}

std::string workbench_url(const std::string& theme, const Json& context) {
  return "dispatch-3d-workbench.html?theme=" + window_kit::encode_query_value(theme) +
         "&ctx=" + window_kit::encode_query_value(context.dump());
}

namespace {

// The statements both scripts share; the JSON writer keeps the context from
// ending the script (non-ASCII and "<" escaped).
std::string ctx_statements(const Json& context) {
  const std::string json = window_kit::script_json(context);
  return "window.__DISPATCH_3D_CTX__=" + json +
         ";try{sessionStorage.setItem('__DISPATCH_3D_CTX__',JSON.stringify(" + json +
         "));localStorage.setItem('desktop_widget_opacity_v1',String(" + json +
         ".widgetOpacity));if(" + json + ".memberSnapshot){localStorage.setItem('__dispatch_3d_member_snapshot_v1',"
         "JSON.stringify(" + json + ".memberSnapshot));}if(" + json + ".lang){localStorage.setItem('lang'," + json +
         ".lang);}}catch(_){}";
}

}  // namespace

std::string dispatch_3d_ctx_script(const Json& context) { return ctx_statements(context); }

std::string dispatch_3d_retarget_script(const Json& context, const std::string& url) {
  // The address holds only encoded query values: nothing in it can end the quotes.
  return "(function(){" + ctx_statements(context) + "window.location.href='" + url + "';})();";
}

namespace {

// One wait: a step per 25 ms of the clock. A virtual clock moves only when a
// test advances it, so the steps follow its advances instead of a real timer.
class ClosingWait : public std::enable_shared_from_this<ClosingWait> {
 public:
  ClosingWait(framework::App& app, std::function<void(bool)> done)
      : app_(app), start_(app.desktop().clock().now_ms()), timer_(app.runtime().io()), done_(std::move(done)) {}

  void start() {
    if (dynamic_cast<platform::VirtualClock*>(&app_.desktop().clock())) {
      // The clock holds the listener weakly; the wait holds it (and so itself) until it ends.
      on_advance_ = std::make_shared<std::function<void()>>([self = shared_from_this()] { self->advanced(); });
      app_.desktop().clock().on_advance(on_advance_);
    }
    step();
  }

 private:
  void step() {
    if (!app_.window(kWorkbenchLabel)) return finish(true);
    if (step_ == kClosingWaitSteps) return finish(false);
    ++step_;
    const std::uint64_t deadline = start_ + step_ * kClosingWaitStepMs;
    const std::uint64_t now = app_.desktop().clock().now_ms();
    auto self = shared_from_this();
    if (now >= deadline) {
      asio::post(app_.runtime().io(), [self] { self->step(); });
    } else if (on_advance_) {
      std::lock_guard lock(mutex_);
      deadline_ = deadline;
    } else {
      timer_.expires_after(std::chrono::milliseconds(deadline - now));
      timer_.async_wait([self](const asio::error_code& ec) {
        if (!ec) self->step();
      });
    }
  }

  void advanced() {
    {
      std::lock_guard lock(mutex_);
      if (!deadline_ || app_.desktop().clock().now_ms() < *deadline_) return;
      deadline_.reset();
    }
    auto self = shared_from_this();
    asio::post(app_.runtime().io(), [self] { self->step(); });
  }

  void finish(bool gone) {
    on_advance_.reset();
    auto done = std::move(done_);
    done(gone);
  }

  framework::App& app_;
  const std::uint64_t start_;
  asio::steady_timer timer_;
  std::function<void(bool)> done_;
  std::shared_ptr<std::function<void()>> on_advance_;
  std::mutex mutex_;
  std::optional<std::uint64_t> deadline_;
  int step_ = 0;
};

}  // namespace

void wait_for_closed_workbench(framework::App& app, std::function<void(bool gone)> done) {
  auto wait = std::make_shared<ClosingWait>(app, std::move(done));
  wait->start();
}

}  // namespace norlet::team
