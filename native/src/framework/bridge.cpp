// The native side of the command bridge: invoke key, window token, origin,
// capability gate, then the program's dispatcher.
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "framework/app.h"
#include "framework/args.h"
#include "framework/capability.h"
#include "framework/envelope_reader.h"
#include "framework/invoke_key.h"

namespace norlet::framework {

namespace {

// The attached bytes by key, as the envelope's "byteArgs" cuts them; nothing
// when the list does not cover them exactly.
std::optional<std::map<std::string, std::string>> cut_attached(const Json& envelope, std::string attached) {
  // Each item is a [name, length] pair, and the parts lie back to back in list order. With
  // [["a",2],["b",3]] over five bytes, a gets the first two and b the last three.
  auto list = envelope.find("byteArgs");
  if (list == envelope.end() || !list->is_array() || list->empty()) return std::nullopt;
  std::vector<std::pair<std::string, std::size_t>> cuts;
  std::size_t total = 0;
  for (const auto& item : *list) {
    if (!item.is_array() || item.size() != 2 || !item[0].is_string() || !item[1].is_number_unsigned()) return std::nullopt;
    auto length = item[1].get<std::uint64_t>();
    // total never exceeds the attached size, so this subtraction cannot wrap; comparing with what
    // is left also keeps total + length from overflowing.
    if (length > attached.size() - total) return std::nullopt;
    cuts.emplace_back(item[0].get<std::string>(), length);
    total += length;
  }
  // Must come before any cutting: the single-part shortcut below hands on the whole string, which
  // is right only when that part's length equals the full size.
  if (total != attached.size()) return std::nullopt;
  std::map<std::string, std::string> out;
  std::size_t at = 0;
  for (auto& [key, length] : cuts) {
    // One part, the usual case, is handed on without a copy.
    auto part = cuts.size() == 1 ? std::move(attached) : attached.substr(at, length);
    // emplace refuses a name already present, so a repeated name fails the whole list instead of
    // silently losing a part.
    if (!out.emplace(key, std::move(part)).second) return std::nullopt;
    at += length;
  }
  return out;
}

}  // namespace

// Turns one page message into a Call and routes it to handle_plugin_call or dispatch. Until the
// responder is built, a failed check only logs and returns without calling reply; later refusals
// are sent back to the page through the responder.
void App::handle_page_message(Window& window, std::string_view origin, const std::string& message,
                              std::function<void(Answer)> reply, std::optional<std::string> attached) {
  auto read = read_envelope(message);
  if (!read) {
    std::fprintf(stderr, "[bridge] malformed call dropped from %s\n", window.label().c_str());
    return;
  }
  Json& envelope = read->value;
  // The order of these tests matters: operator[] on a mutable Json object would insert a null
  // member for a missing name, and on a string or number it would throw.
  if (!envelope.is_object() || !envelope.contains("cmd") ||
      !envelope["cmd"].is_string()) {
    std::fprintf(stderr, "[bridge] malformed call dropped from %s\n", window.label().c_str());
    return;
  }
  std::string name = envelope["cmd"].get<std::string>();
  // Gives an empty string for a member that is missing or not a string, so the comparisons below
  // need no type checks of their own.
  auto text = [&](const char* key) {
    auto it = envelope.find(key);
    return it != envelope.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (!constant_time_equal(text("key"), invoke_key_)) {
    std::fprintf(stderr, "[bridge] call %s with a wrong invoke key dropped\n", name.c_str());
    return;
  }
  // The token lives only in the top frame's bridge closure; iframes and
  // injected frames do not have it.
  if (!constant_time_equal(text("token"), window.token())) {
    std::fprintf(stderr, "[bridge] call %s without the window token dropped (%s)\n", name.c_str(),
                 window.label().c_str());
    return;
  }
  if (origin != kAppOrigin) {
    std::fprintf(stderr, "[bridge] call %s from foreign origin dropped\n", name.c_str());
    return;
  }
  Call call;
  call.name = name;
  call.window_label = window.label();
  call.responder = Responder(std::move(reply));
  // The sources are tried in order: bytes the reader already extracted, a number array under
  // "bytes", then "args". In the first two cases the bytes are the payload and args becomes an
  // empty object.
  if (read->bytes) {
    call.bytes = std::move(read->bytes);
    call.args = Json::object();
  } else if (auto it = envelope.find("bytes"); it != envelope.end() && it->is_array()) {
    std::string bytes;
    // An unsigned number keeps its low eight bits, so 300 becomes 44. Anything else, such as -1 or
    // a string, becomes 0, which keeps the byte count equal to the array's length.
    for (auto& b : *it) bytes.push_back(static_cast<char>(b.is_number_unsigned() ? b.get<unsigned>() & 0xFF : 0));
    call.bytes = std::move(bytes);
    call.args = Json::object();
  } else if (auto a = envelope.find("args"); a != envelope.end() && !a->is_null()) {
    call.args = std::move(*a);
    call.byte_args = std::move(read->byte_args);
  }
  if (attached) {
    auto parts = cut_attached(envelope, std::move(*attached));
    // args has to be an object here, because erasing by name below throws on other Json types.
    if (!parts || !call.args.is_object()) {
      std::fprintf(stderr, "[bridge] call %s with malformed attached bytes refused\n", name.c_str());
      call.responder.reject_message("malformed attached bytes");
      return;
    }
    for (auto& [key, bytes] : *parts) {
      // The name is removed from args so that the argument exists only as bytes; an entry of the
      // same name already in byte_args is overwritten.
      call.args.erase(key);
      call.byte_args[key] = std::move(bytes);
    }
  }
  // The capability gate applies to names with this prefix, and without a gate they are refused.
  // Other names go straight to dispatch.
  if (name.starts_with("plugin:")) {
    if (!context_.gate || !context_.gate->allows(name, window.label(), true)) {
      call.responder.reject_message(acl_refusal(name));
      return;
    }
    handle_plugin_call(call);
    return;
  }
  dispatch(std::move(call));
}

// Hands the call to the program's own handler. The responder and name are copied first because the
// call is moved away, yet both are still needed for the rejection when the handler is unset or
// returns false.
void App::dispatch(Call call) {
  Responder responder = call.responder;
  std::string name = call.name;
  if (!invoke_ || !invoke_(*this, std::move(call))) {
    responder.reject_message("Command " + name + " not found");
  }
}

void App::handle_plugin_call(Call& call) {
  // Splits "plugin:module|command"; 7 is the length of "plugin:". For "plugin:event|listen" the
  // bar is at 12, so the module is the 5 characters from 7 and the command is "listen". Without a
  // bar, the rest is the module and the command is empty.
  auto bar = call.name.find('|');
  std::string module = call.name.substr(7, bar == std::string::npos ? std::string::npos : bar - 7);
  std::string command = bar == std::string::npos ? std::string() : call.name.substr(bar + 1);
  // Built-in modules come first, so a plugin with the same name sees only the commands they
  // decline. Among the plugins, the first to return true ends the search.
  if (builtin_command(module, command, call)) return;
  for (auto& p : plugins_) {
    if (p.name == module && p.command && p.command(*this, command, call)) return;
  }
  call.responder.reject_message("Command " + call.name + " not found");
}

// Core modules the framework answers itself.
bool App::builtin_command(const std::string& module, const std::string& command, Call& call) {
  // Picks the window named by the "label" argument, or the calling window when no label can be
  // read. A label that names no window does not fall back to the caller.
  auto target = [&]() -> std::shared_ptr<Window> {
    if (auto label = optional_arg<std::string>(call, "label"); label && *label) return window(**label);
    return window(call.window_label);
  };
  // Returning true means the call has been dealt with, even if by a rejection; false lets
  // handle_plugin_call try the plugins. The "return x, true" form sends the answer first and then
  // yields true.
  if (module == "event") {
    if (command == "listen") {
      auto event = arg<std::string>(call, "event");
      if (!event) return call.responder.reject_message(event.error()), true;
      // Listeners belong to the calling window, so this uses its label directly and ignores any
      // "label" argument. The answer is the id that unlisten later expects as "eventId".
      auto w = window(call.window_label);
      if (!w) return call.responder.reject_message("window not found"), true;
      call.responder.answer(Json(w->page_listen(*event)));
      return true;
    }
    if (command == "unlisten") {
      auto id = arg<std::uint64_t>(call, "eventId");
      if (!id) return call.responder.reject_message(id.error()), true;
      // A window that is already gone is not an error: there is nothing left to remove, and the
      // page still gets null.
      if (auto w = window(call.window_label)) w->page_unlisten(*id);
      call.responder.answer(Json(nullptr));
      return true;
    }
    if (command == "emit" || command == "emit_to") {
      auto event = arg<std::string>(call, "event");
      if (!event) return call.responder.reject_message(event.error()), true;
      // The payload is optional, and a missing one is delivered as null.
      Json payload = call.args.is_object() && call.args.contains("payload") ? call.args["payload"] : Json(nullptr);
      if (command == "emit") {
        emit(*event, payload);
      } else {
        auto to = arg<std::string>(call, "target");
        if (!to) return call.responder.reject_message(to.error()), true;
        emit_to(*to, *event, payload);
      }
      call.responder.answer(Json(nullptr));
      return true;
    }
    return false;
  }
  if (module == "app") {
    if (command == "version") return call.responder.answer(Json(package_info().version.to_string())), true;
    if (command == "name") return call.responder.answer(Json(package_info().name)), true;
    if (command == "identifier") return call.responder.answer(Json(config().identifier)), true;
    return false;
  }
  if (module == "opener" && command == "open_url") {
    auto url = arg<std::string>(call, "url");
    if (!url) return call.responder.reject_message(url.error()), true;
    // The gate judges the URL itself, beyond the check on the command name made earlier, and it
    // must agree before the desktop is asked to open anything.
    if (!context_.gate || !context_.gate->opener_allows(*url)) {
      return call.responder.reject_message(opener_refusal(*url)), true;
    }
    if (auto opened = backend_->desktop_services().open_url(*url); !opened) {
      return call.responder.reject_message(opened.error()), true;
    }
    return call.responder.answer(Json(nullptr)), true;
  }
  if (module == "dialog" && command == "message") {
    auto message = arg<std::string>(call, "message");
    if (!message) return call.responder.reject_message(message.error()), true;
    auto title = optional_arg<std::string>(call, "title");
    auto kind = optional_arg<std::string>(call, "kind");
    std::string kind_text = kind && *kind ? **kind : std::string("info");
    // An absent or unknown kind shows as Info, so a misspelled kind does not fail the call.
    MessageKind k = kind_text == "error" ? MessageKind::Error : kind_text == "warning" ? MessageKind::Warning : MessageKind::Info;
    std::string title_text = title && *title ? **title : package_info().name;
    // The page does not wait for the box to close.
    post_main([this, title_text, text = *message, k] { backend_->desktop_services().message_box(title_text, text, k); });
    return call.responder.answer(Json(nullptr)), true;
  }
  if (module == "window") {
    // The window is resolved before the command is looked at, so with no such window even an
    // unknown command is rejected here and never reaches the plugins.
    auto w = target();
    if (!w) return call.responder.reject_message("window not found"), true;
    // Turns the success flag of a window operation into null or a rejection, and returns true
    // either way because the call has then been answered.
    auto done = [&](bool ok) {
      if (ok) call.responder.answer(Json(nullptr));
      else call.responder.reject_message("window operation failed: " + command);
      return true;
    };
    if (command == "close") return done(w->close());
    if (command == "hide") return done(w->hide());
    if (command == "show") return done(w->show());
    if (command == "set_focus") return done(w->set_focus());
    if (command == "minimize") return done(w->minimize());
    if (command == "unminimize") return done(w->unminimize());
    if (command == "maximize") return done(w->maximize());
    if (command == "unmaximize") return done(w->unmaximize());
    if (command == "internal_toggle_maximize") return done(w->toggle_maximize());
    if (command == "start_dragging") return done(backend_->start_dragging(*w));
    if (command == "is_visible") return call.responder.answer(Json(w->is_visible())), true;
    if (command == "is_focused") return call.responder.answer(Json(w->is_focused())), true;
    if (command == "is_minimized") return call.responder.answer(Json(w->is_minimized())), true;
    if (command == "is_maximized") return call.responder.answer(Json(w->is_maximized())), true;
    if (command == "outer_position" || command == "inner_position") {
      // Outer and inner names share one answer taken from the outer rectangle; when there is none,
      // a default Rect is used instead of a rejection.
      auto r = w->outer_rect().value_or(platform::Rect{});
      return call.responder.answer(Json{{"x", r.left}, {"y", r.top}}), true;
    }
    if (command == "outer_size" || command == "inner_size") {
      auto r = w->outer_rect().value_or(platform::Rect{});
      return call.responder.answer(Json{{"width", r.width()}, {"height", r.height()}}), true;
    }
    if (command == "scale_factor") return call.responder.answer(Json(1.0)), true;
    if (command == "title") {
      auto s = desktop_.state(w->hwnd());
      return call.responder.answer(Json(s ? s->title : std::string())), true;
    }
    return false;
  }
  return false;
}

}  // namespace norlet::framework
