// The eight page commands of the team, dispatch and task detail windows.
#include "team/team_commands.h"

#include "framework/close_request.h"
#include "window_kit/arg_reader.h"
#include "window_kit/gated_command.h"
#include "window_kit/window_helpers.h"
#include "team/team_windows.h"

namespace norlet::team {
namespace {

using framework::App;
using framework::Call;
using window_kit::ArgReader;

// Shared by the two commands that need an open detail window. The close command does not use it.
inline constexpr const char* kDetailNotFound = "team-task-detail not found";

// An opener's error string becomes the failure text unchanged.
CommandResult done(const std::expected<void, std::string>& r) { return r ? ok() : fail(r.error()); }

CommandResult show_team(App& app, const Call&) {
  // Must be read before the open call, which leaves a window behind in both cases. Only a window
  // that was already there gets the refresh event; a new one has just loaded its page.
  const bool was_open = app.window(kTeamLabel) != nullptr;
  open_team_window(app);
  if (was_open && app.window(kTeamLabel)) app.emit("team-window-refresh", nullptr);
  return ok();
}

CommandResult close_team(App& app, const Call&) {
  // Dispatch is asked before the window it depends on. Both results are dropped, so the answer is
  // ok even when a request fails or neither window exists.
  for (const char* label : {kDispatchLabel, kTeamLabel}) {
    if (auto w = app.window(label)) (void)framework::request_close(app, *w);
  }
  return ok();
}

CommandResult open_dispatch(App& app, const Call& call) {
  ArgReader a(call);
  auto team_id = a.required<std::string>("teamId");
  auto team_name = a.required<std::string>("teamName");
  auto theme = a.optional_or<std::string>("theme", "");
  // The reader is checked once, after all the reads, and before any window is touched.
  if (a.failed()) return fail(a.error());
  return done(open_dispatch_window(app, team_id, team_name, theme));
}

CommandResult close_dispatch(App& app, const Call&) {
  // No dispatch window counts as success; only a close request that fails is an error.
  if (auto w = app.window(kDispatchLabel); w && !framework::request_close(app, *w)) {
    return fail("window `dispatch` could not be asked to close");
  }
  return ok();
}

CommandResult open_detail(App& app, const Call& call) {
  ArgReader a(call);
  // Neither id is required. An absent one stays empty, and detail_theme fills in for an absent
  // theme.
  auto team_id = a.optional<std::string>("teamId");
  auto task_id = a.optional<std::string>("taskId");
  auto theme = a.optional<std::string>("theme");
  if (a.failed()) return fail(a.error());
  return done(open_team_task_detail_window(app, team_id, task_id, detail_theme(app, theme)));
}

CommandResult close_detail(App& app, const Call&) {
  // Destroys the window instead of asking it to close, so its page cannot hold it open.
  destroy_team_task_detail(app);
  return ok();
}

CommandResult activate_detail(App& app, const Call&) {
  auto w = app.window(kDetailLabel);
  if (!w) return fail(kDetailNotFound);
  if (auto h = window_kit::native_handle(app, *w)) {
    auto& d = app.desktop();
    // Only the no-activate bit is cleared, and before the foreground call, so that the window can
    // be activated by the time it is brought forward. Windows may refuse the foreground change,
    // which is not treated as an error.
    d.set_ex_style(*h, d.ex_style(*h) & ~platform::kWsExNoActivate);
    (void)d.set_foreground_window(*h);
  }
  (void)w->set_focus();
  return ok();
}

// Only the style bit: the window keeps its place in the z-order and the focus stays where it is.
CommandResult deactivate_detail(App& app, const Call&) {
  auto w = app.window(kDetailLabel);
  if (!w) return fail(kDetailNotFound);
  if (auto h = window_kit::native_handle(app, *w)) {
    auto& d = app.desktop();
    d.set_ex_style(*h, d.ex_style(*h) | platform::kWsExNoActivate);
  }
  return ok();
}

class TeamSlot : public Team {
 public:
  // The `team::` prefix is needed in both overrides: without it the name would find the member
  // itself and the call would recurse.
  void destroy_team_task_detail(App& app) override { team::destroy_team_task_detail(app); }
  platform::Hwnd team_task_detail_hwnd() override { return team::team_task_detail_hwnd(); }
};

}  // namespace

std::vector<CommandEntry> team_commands() {
  return {
      {"show_team_window", CommandMode::Task, sync_body(show_team)},
      {"close_team_window", CommandMode::Task, sync_body(close_team)},
      {"open_dispatch_window", CommandMode::Task, sync_body(open_dispatch)},
      {"close_dispatch_window", CommandMode::Task, sync_body(close_dispatch)},
      {"open_team_task_detail", CommandMode::Task, sync_body(open_detail)},
      {"close_team_task_detail", CommandMode::Task, sync_body(close_detail)},
      {"activate_team_task_detail_for_input", CommandMode::Task, sync_body(activate_detail)},
      {"deactivate_team_task_detail", CommandMode::Task, sync_body(deactivate_detail)},
  };
}

std::shared_ptr<Team> make_team() { return std::make_shared<TeamSlot>(); }

}  // namespace norlet::team
