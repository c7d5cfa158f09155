/*
 * Wires the application together and builds it. The subsystem slots are filled first, then
 * plugins, shared states and hooks go into a builder, and last the context is made on a separate
 * thread and handed to the build. If that thread cannot start or the build fails, the process
 * exits here, so a caller that gets control back holds a built App.
 */
#include "lib/run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

#include "assistant/assistant_commands.h"
#include "framework/single_instance.h"
#include "import_probe/import_probe_state.h"
#include "lib/assets.h"
#include "lib/dispatcher.h"
#include "lib/generated_context.h"
#include "lib/page_load.h"
#include "lib/plugins.h"
#include "core/neighbours.h"
#include "shell/tray.h"
#include "lib/run_events.h"
#include "lib/setup.h"
#include "notes/notes_slot.h"
#include "local_share/local_share_state.h"
#include "native_screenshot/screenshot_service.h"
#include "screenshot_text_actions/text_workflow.h"
#include "reminders/reminders_slot.h"
#include "reminders/popup_state.h"
#include "core/app_credentials.h"
#include "session/login_window.h"
#include "shell/keep_awake_state.h"
#include "shell/shortcut_state.h"
#include "team/team_commands.h"
#include "widgets/neighbour_slots.h"
#include "widgets/pin_card_menu.h"

namespace norlet {
namespace {

// The error text below spells out this size, so change the two together.
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

struct ContextJob {
  framework::Context result;
};

// Has the signature pthread_create asks for; the context travels back through the job, and the
// returned pointer is unused.
void* build_context(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  job->result = generated_context(page_asset_source());
  return nullptr;
}

// The configuration and asset table are built on a thread of their own with a
// large stack, then joined before anything else starts.
framework::Context context_on_own_thread() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackBytes);
  pthread_t thread;
  int err = pthread_create(&thread, &attr, build_context, &job);
  // The attributes matter only while the thread is being created, so they are released before the
  // error check and both outcomes free them.
  pthread_attr_destroy(&attr);
  if (err != 0) {
    // pthread_create returns its error number instead of setting errno, hence strerror(err).
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(err));
    std::exit(101);
  }
  pthread_setname_np(thread, "build-context");
  // The job lives on this function's stack, so the join must come before the result is read and
  // before the function returns.
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

}  // namespace

std::unique_ptr<framework::App> build_application(std::unique_ptr<framework::Backend> backend,
                                                  std::vector<std::string> argv) {
  fill_slot(session::make_account());
  fill_slot(assistant::make_assistant());
  widgets::install_widget_neighbours();
  fill_slot(reminders::make_reminders());
  // A notes slot filled before this call is kept; the team slot below follows the same rule.
  if (!filled_slots().notes) fill_slot(notes::make_notes());
  fill_slot(std::static_pointer_cast<ScreenCapture>(native_screenshot::make_screen_capture()));
  fill_slot(screenshot_text_actions::make_text_actions());
  if (!filled_slots().team) fill_slot(team::make_team());
  framework::Builder builder;
  builder.backend(std::move(backend));
  builder.plugin(widgets::pin_card_menu_plugin());  // first: the card's menu choices reach it before any plugin's
  builder.plugin(framework::single_instance_plugin(on_second_instance, std::move(argv)));
  for (auto& p : standard_plugins()) builder.plugin(std::move(p));

  // States are found again by type: setup asks for ShortcutBindings and skips the default
  // shortcuts when it is not managed.
  builder.manage(std::make_shared<AppCredentials>());
  builder.manage(std::make_shared<window_kit::PopupGate>());
  builder.manage(std::make_shared<ReminderPopupQueue>());
  builder.manage(std::make_shared<ShortcutBindings>());
  builder.manage(std::make_shared<DesktopOverlayEscapeShortcut>());
  builder.manage(std::make_shared<local_share::LocalShareState>());
  builder.manage(std::make_shared<ImportProbeState>());
  builder.manage(std::make_shared<KeepAwake>());

  builder.plugin(global_shortcut_plugin());
  builder.plugin(widgets::widgets_plugin());
  builder.plugin(native_screenshot::native_screenshot_plugin());
  builder.on_page_load(inject_page_scripts);
  builder.setup(setup);
  builder.invoke_handler(invoke_handler);

  auto context = context_on_own_thread();
  auto app = builder.build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "error while building the application: %s\n", app.error().c_str());
    std::exit(1);
  }
  return std::move(*app);
}

}  // namespace norlet
