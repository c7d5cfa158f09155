/*
 * Builds a headless application around the real invoke handler and turns its answers into plain
 * text that tests can compare. The states and the handler go into the builder before the context,
 * which may carry replaced updater settings.
 */
#include "shell_app.h"

#include "lib/assets.h"
#include "lib/dispatcher.h"
#include "lib/generated_context.h"
#include "local_share/local_share_state.h"
#include "core/app_credentials.h"
#include "shell/keep_awake_state.h"

namespace norlet::test {

std::unique_ptr<RunningApp> shell_app(const Json& updater_settings) {
  use_private_runtime_dir();
  auto backend = std::make_unique<framework::HeadlessBackend>();
  // The builder takes ownership in the next step, so the pointer that `RunningApp` needs is taken
  // before the move.
  auto* raw = backend.get();
  framework::Builder builder;
  builder.backend(std::move(backend));
  builder.manage(std::make_shared<AppCredentials>());
  builder.manage(std::make_shared<local_share::LocalShareState>());
  builder.manage(std::make_shared<KeepAwake>());
  builder.invoke_handler(invoke_handler);
  auto context = generated_context(page_asset_source());
  // With the default null argument the generated context keeps its own updater settings.
  if (!updater_settings.is_null()) context.config.plugins["updater"] = updater_settings;
  auto app = builder.build(std::move(context));
  if (!app) return nullptr;
  return std::make_unique<RunningApp>(std::move(*app), raw);
}

std::string answer_text(std::future<framework::Answer>& f) {
  auto a = await(f);
  if (!a) return "<none>";
  return std::string(a->ok ? "ok " : "err ") + a->json;
}

}  // namespace norlet::test
