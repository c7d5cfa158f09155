/*
 * Splits a popup command into a preparation that runs at once and work that runs under the gate's
 * permit, and offers a shared close by id.
 */
#include "window_kit/gated_command.h"

#include "window_kit/arg_reader.h"
#include "window_kit/popup_gate.h"

namespace norlet::window_kit {

CommandBody gated_body(GatedPrepare prepare) {
  return [prepare = std::move(prepare)](framework::App& app, framework::Call call) {
    auto work = prepare(app, call);
    if (!work) return call.responder.reject_message(work.error());
    auto gate = state_arg<PopupGate>(app, call, "gate");
    if (!gate) return call.responder.reject_message(gate.error());
    (*gate)->async_acquire(app.runtime().io().get_executor(),
                           [gate = *gate, work = std::move(*work), responder = call.responder](PopupGate::Permit) mutable {
                             // The unnamed Permit parameter lives until this handler returns, so
                             // the gate stays held while the work runs and the answer is given.
                             responder.answer(work());
                           });
  };
}

CommandResult close_window_of_id(framework::App& app, const framework::Call& call, const std::string& prefix) {
  ArgReader a(call);
  auto id = a.required<std::string>("id");
  if (a.failed()) return fail(a.error());
  if (auto window = app.window(prefix + id); window && !window->close()) {
    return fail("window `" + window->label() + "` could not be closed");
  }
  return ok();
}

}  // namespace norlet::window_kit
