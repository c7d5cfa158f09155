/*
 * Translates the page's month commands into calls on the month's lifecycle, embedding and maximize
 * functions, and turns their results into command answers. Most handlers return their answer
 * directly and are wrapped by sync_body. The toggle keeps its responder instead, because beside a
 * promoted day it answers only after a widget thread has waited for the month window. The closed
 * and hidden flags in WidgetRuntime decide whether a request opens, shows or leaves the month.
 */
#include "widgets/month_commands.h"

#include "framework/args.h"
#include "widgets/companions.h"
#include "widgets/month_embedded.h"
#include "widgets/month_lifecycle.h"
#include "widgets/month_maximize.h"
#include "widgets/promotion.h"

namespace norlet::widgets {

using framework::arg;

namespace {

CommandResult done_or_fail(std::expected<void, std::string> done) {
  if (!done) return fail(done.error());
  return ok();
}

// A month marked as closed stays closed and the page still gets success. Otherwise a hidden window
// is shown, a visible one is left alone and a missing one is opened.
CommandResult ensure_desktop_month_view(framework::App& app, const framework::Call&) {
  auto& rt = widget_runtime(app);
  if (rt.month_view_closed.load()) return ok();
  if (auto month = app.window(kMonthLabel)) {
    if (rt.month_hidden.load()) return done_or_fail(show_desktop_month_window(app, *month));
    return ok();
  }
  return done_or_fail(open_desktop_month(app));
}

// Each path must answer the responder exactly once: at once on an error, for a month that was
// already visible or without a promoted day, and otherwise from the closure handed to the wait.
void toggle_desktop_month_view(framework::App& app, framework::Call call) {
  auto& rt = widget_runtime(app);
  if (auto month = app.window(kMonthLabel)) {
    if (!rt.month_hidden.load()) return call.responder.answer(done_or_fail(refresh_desktop_month_visibility(app)));
    if (auto shown = show_desktop_month_window(app, *month); !shown) return call.responder.answer(fail(shown.error()));
  } else if (auto opened = open_desktop_month(app); !opened) {
    return call.responder.answer(fail(opened.error()));
  }
  if (!rt.day_elevated.load()) return call.responder.answer(ok());
  // The closure holds its own responder because the call is gone by the time the widget thread
  // answers.
  follow_day_when_month_appears(app, [responder = call.responder]() mutable { responder.answer(ok()); });
}

CommandResult close_desktop_month_view(framework::App& app, const framework::Call& call) {
  auto user = arg<bool>(call, "userInitiated");
  if (!user) return fail(user.error());
  // Without a user behind it, the request only refreshes visibility and leaves the closed flag
  // untouched.
  if (!*user) return done_or_fail(refresh_desktop_month_visibility(app));
  // Set before the announcement, so an ensure request that arrives in reaction to it already finds
  // the month closed and does not reopen it.
  widget_runtime(app).month_view_closed.store(true);
  return done_or_fail(announce_desktop_month_closed(app));
}

CommandResult set_embedded(framework::App& app, const framework::Call& call) {
  auto embedded = arg<bool>(call, "embedded");
  if (!embedded) return fail(embedded.error());
  return done_or_fail(set_desktop_month_embedded(app, *embedded));
}

CommandResult get_embedded(framework::App& app, const framework::Call&) {
  return Json(desktop_month_embedded_shown(widget_runtime(app)));
}

CommandResult activate_interaction(framework::App& app, const framework::Call&) {
  return done_or_fail(activate_desktop_month_interaction(app));
}

CommandResult deactivate_interaction(framework::App& app, const framework::Call&) {
  return done_or_fail(deactivate_desktop_month_interaction(app));
}

CommandResult context_menu_active(framework::App& app, const framework::Call& call) {
  auto active = arg<bool>(call, "active");
  if (!active) return fail(active.error());
  set_desktop_month_context_menu_active(app, *active);
  return ok();
}

CommandResult toggle_maximized(framework::App& app, const framework::Call&) {
  auto now = toggle_desktop_month_maximized(app);
  if (!now) return fail(now.error());
  return Json(*now);
}

CommandResult is_maximized(framework::App& app, const framework::Call&) {
  auto now = desktop_month_is_maximized(app);
  if (!now) return fail(now.error());
  return Json(*now);
}

CommandResult month_position(framework::App& app, const framework::Call&) {
  auto p = get_desktop_month_position(app);
  // A missing position is a success without a value, not an error; a known one is sent as a pair
  // such as [120, 80].
  if (!p) return ok();
  return Json::array({p->first, p->second});
}

}  // namespace

// The deadline is fixed once, at construction: a clock at 10000 ms gives 11500, and at exactly
// 11500 the wait is over.
MonthWindowWait::MonthWindowWait(framework::App& app)
    : app_(app), deadline_ms_(app.desktop().clock().now_ms() + kMonthWaitMs) {}

bool MonthWindowWait::waiting() const {
  return !app_.window(kMonthLabel) && app_.desktop().clock().now_ms() < deadline_ms_;
}

// The thread captures the application and runtime by reference, so both must outlive it; `done` is
// moved in and runs on that thread, not on the caller's.
void follow_day_when_month_appears(framework::App& app, std::function<void()> done) {
  auto& rt = widget_runtime(app);
  rt.threads.start([&app, &rt, done = std::move(done)] {
    MonthWindowWait wait(app);
    // The window is looked for before the first sleep, so a month that already exists costs no
    // delay. A sleep that returns false ends the loop early.
    while (wait.waiting() && rt.threads.sleep(kMonthWaitStepMs)) {
    }
    // Found or not: the summon itself leaves a missing month alone.
    if (!rt.threads.stopping()) follow_day_summon(app);
    // Called even when the threads are stopping, since the toggle command would otherwise stay
    // unanswered.
    done();
  });
}

// The toggle is entered without sync_body because it takes the call by value and answers by
// itself; wrapping needs a handler that returns its result.
std::vector<CommandEntry> month_commands() {
  return {
      {"ensure_desktop_month_view", CommandMode::Task, sync_body(ensure_desktop_month_view)},
      {"toggle_desktop_month_view", CommandMode::Task, toggle_desktop_month_view},
      {"close_desktop_month_view", CommandMode::Task, sync_body(close_desktop_month_view)},
      {"set_desktop_month_embedded", CommandMode::Task, sync_body(set_embedded)},
      {"get_desktop_month_embedded", CommandMode::InPlace, sync_body(get_embedded)},
      {"activate_desktop_month_interaction", CommandMode::Task, sync_body(activate_interaction)},
      {"deactivate_desktop_month_interaction", CommandMode::Task, sync_body(deactivate_interaction)},
      {"set_desktop_month_context_menu_active", CommandMode::Task, sync_body(context_menu_active)},
      {"toggle_desktop_month_maximized", CommandMode::Task, sync_body(toggle_maximized)},
      {"desktop_month_is_maximized", CommandMode::Task, sync_body(is_maximized)},
      {"get_desktop_month_position", CommandMode::Task, sync_body(month_position)},
  };
}

}  // namespace norlet::widgets
