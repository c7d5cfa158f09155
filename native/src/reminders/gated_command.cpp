/*
 * Wraps command functions into bodies that reply through the call's responder. gated_body runs
 * prepare at once, so its errors are rejected without waiting; the work it returns runs when
 * PopupGate grants a permit. plain_body runs its function and answers directly.
 */
#include "reminders/gated_command.h"

#include "reminders/popup_gate.h"

namespace norlet::popups {

CommandBody gated_body(GatedPrepare prepare) {
  return [prepare = std::move(prepare)](framework::App& app, framework::Call call) {
    auto work = prepare(app, call);
    if (!work) return call.responder.reject_message(work.error());
    auto gate = state_arg<PopupGate>(app, call, "gate");
    if (!gate) return call.responder.reject_message(gate.error());
    (*gate)->async_acquire(app.runtime().io().get_executor(),
                           [gate = *gate, work = std::move(*work), responder = call.responder](PopupGate::Permit) mutable {
                             // The permit parameter lives until this callback returns, so it
                             // covers both the work and its answer.
                             responder.answer(work());
                           });
  };
}

CommandBody plain_body(std::function<CommandResult(framework::App&, const framework::Call&)> fn) {
  return [fn = std::move(fn)](framework::App& app, framework::Call call) { call.responder.answer(fn(app, call)); };
}

}  // namespace norlet::popups
