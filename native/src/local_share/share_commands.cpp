/*
 * Carries the commands with which a page picks sources, creates a share, and then reads, pauses,
 * resumes or stops it. Selecting stores the scanned sources under handles; creating trades those
 * handles for a session with its own listener, whose id is the key for the other four commands.
 * Sources and sessions sit in LocalShareState under separate locks, which are not held together
 * here. Input and sources are checked before a socket is opened, and the session enters the map
 * before its listener starts.
 */
#include "local_share/share_commands.h"

#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/diagnostics.h"
#include "core/try.h"
#include "local_share/share_server.h"
#include "local_share/share_sources.h"
#include "local_share/share_text.h"
#include "platform/services.h"

namespace norlet::local_share {
namespace {

using framework::App;
using framework::Call;

constexpr std::uint64_t kDefaultExpiryMinutes = 30;
// 1440 minutes are the 24 hours named in the error text. The download and access code limits below
// are spelled out in their messages too, so change number and text together.
constexpr std::uint64_t kMaxExpiryMinutes = 1440;
constexpr std::uint32_t kDefaultMaxDownloads = 5;
constexpr std::uint32_t kMaxDownloadLimit = 1000;
constexpr std::size_t kMinAccessCodeChars = 6;
constexpr std::size_t kMaxAccessCodeChars = 32;

CommandError not_found() { return {"SHARE_SESSION_NOT_FOUND", "The sharing session was not found."}; }
CommandError inactive() { return {"SHARE_SESSION_INACTIVE", "This sharing session is no longer active."}; }

void diagnostic(const std::string& text) { norlet::diagnostic("local-share", text); }

// Null gives an empty optional, which lets create_share_session apply its default. A value of the
// wrong type is an error and does not fall back to the default.
template <class T>
std::expected<std::optional<T>, std::string> optional_field(const Call& call, const Json& value, const char* field) {
  if (value.is_null()) return std::optional<T>{};
  auto converted = framework::detail::convert<T>(value);
  if (!converted) return std::unexpected(framework::arg_error(call, "input", converted.error()));
  (void)field;
  return std::optional<T>(std::move(*converted));
}

// Every command reads its arguments first; a bad one is the answer. The
// session commands run in place on the main thread.
CommandBody session_command(CommandResult (*fn)(App&, LocalShareState&, const std::string&)) {
  return sync_body([fn](App& app, const Call& call) -> CommandResult {
    auto state = state_arg<LocalShareState>(app, call, "state");
    if (!state) return fail(state.error());
    auto id = framework::arg<std::string>(call, "sessionId");
    if (!id) return fail(id.error());
    return fn(app, **state, *id);
  });
}

// Makes no check for an ended session, so a stopped or expired one can still be read while it is
// in the map.
CommandResult get_share_session(App&, LocalShareState& state, const std::string& session_id) {
  auto session = find_share_session(state, session_id);
  if (!session) return fail(not_found());
  return serialize_share_snapshot(take_share_snapshot(*session));
}

CommandResult create_command(App& app, const Call& call) {
  auto state = state_arg<LocalShareState>(app, call, "state");
  if (!state) return fail(state.error());
  auto input = read_share_create_input(call);
  if (!input) return fail(input.error());
  // Passed as a function so that the adapters are read only after the input and the sources have
  // been accepted.
  auto chooser = [] { return choose_lan_addresses(*platform::services().network_adapters); };
  return create_share_session(app, *state, *input, chooser);
}

// Answers directly only for a bad argument or when posting to the main thread fails. Otherwise the
// answer comes later, from the dialog step if nothing was picked or from the scan on the blocking
// pool.
void select_command(App& app, Call call) {
  auto state = state_arg<LocalShareState>(app, call, "state");
  if (!state) return call.responder.answer(fail(state.error()));
  auto kind = framework::arg<std::string>(call, "kind");
  if (!kind) return call.responder.answer(fail(kind.error()));
  platform::FileDialogRequest request;
  if (*kind == "file" || *kind == "files" || *kind == "file-or-directory") {
    request.kind = platform::FileDialogRequest::Kind::OpenFiles;
  } else if (*kind == "folder" || *kind == "directory") {
    request.kind = platform::FileDialogRequest::Kind::OpenFolder;
  } else {
    return call.responder.answer(fail(CommandError{"INVALID_SOURCE_KIND", "Choose either files or a directory."}));
  }
  if (auto window = app.window(call.window_label)) request.owner = window->hwnd();
  // The posted step gets its own copies: the responder because the last line may still need the
  // one in call, and the state pointer to keep the state alive until the scan is done.
  auto responder = call.responder;
  auto shared_state = *state;
  // The dialog runs on the event-loop thread; the scan then goes to the blocking
  // pool, so no async worker waits on either.
  bool posted = app.post_main([&app, request, responder, shared_state]() mutable {
    auto answer = platform::services().file_dialogs->show(request);
    std::vector<std::filesystem::path> paths;
    // A dialog that failed leaves the path list empty and so ends like a cancelled one.
    if (answer) {
      if (request.kind == platform::FileDialogRequest::Kind::OpenFiles) {
        for (const auto& entry : *answer)
          if (entry.is_path) paths.emplace_back(entry.value);
      } else if (!answer->empty() && answer->front().is_path) {
        paths.emplace_back(answer->front().value);
      }
    }
    // Choosing nothing is a success with an empty list, not an error.
    if (paths.empty()) return responder.answer(ok(Json::array()));
    app.runtime().spawn_blocking([responder, shared_state, paths = std::move(paths)]() mutable {
      std::expected<std::vector<LocalShareSource>, CommandError> scanned;
      // The walk can throw, and an exception that left this function would leave the page's call
      // without its answer.
      try {
        scanned = scan_share_sources(paths);
      } catch (const std::exception&) {  // the file system's errors while walking the sources
        return responder.answer(fail(CommandError{"SOURCE_SCAN_FAILED", "The local sharing operation could not be completed."}));
      }
      if (!scanned) return responder.answer(fail(scanned.error()));
      Json out = Json::array();
      {
        // The handles are stored before the answer goes out, so a page can create a share with
        // them as soon as it has them.
        std::lock_guard lock(shared_state->source_handles_mutex);
        for (const auto& s : *scanned) shared_state->source_handles[s.handle] = s;
      }
      for (const auto& s : *scanned) out.push_back(serialize_share_source(s));
      responder.answer(ok(std::move(out)));
    });
  });
  if (!posted) call.responder.answer(ok(Json::array()));
}

}  // namespace

// Accepts an array of four values in field order or an object with named fields, and brings both
// to the same four JSON values before converting them. [["h1"], 10, null, null] means the same as
// {"sourceHandles": ["h1"], "expiresInMinutes": 10}. Only types are checked here; ranges are left
// to create_share_session.
std::expected<ShareCreateInput, std::string> read_share_create_input(const Call& call) {
  auto raw = framework::arg<Json>(call, "input");
  NORLET_TRY(raw);
  Json handles, expiry, downloads, code;
  if (raw->is_array()) {
    // The array form has no names to tell a left-out value by, so all four must be there, null
    // where unset.
    if (raw->size() != 4)
      return std::unexpected(framework::arg_error(
          call, "input", "invalid length " + std::to_string(raw->size()) + ", expected struct ShareCreateInput with 4 elements"));
    handles = (*raw)[0], expiry = (*raw)[1], downloads = (*raw)[2], code = (*raw)[3];
  } else if (raw->is_object()) {
    // The one required field; the other three become null when absent.
    if (!raw->contains("sourceHandles"))
      return std::unexpected(framework::arg_error(call, "input", "missing field `sourceHandles`"));
    handles = (*raw)["sourceHandles"];
    expiry = raw->value("expiresInMinutes", Json());
    downloads = raw->value("maxDownloads", Json());
    code = raw->value("accessCode", Json());
  } else {
    return std::unexpected(framework::arg_error(
        call, "input", "invalid type: " + framework::describe_json_value(*raw) + ", expected struct ShareCreateInput"));
  }
  ShareCreateInput input;
  auto h = framework::detail::convert<std::vector<std::string>>(handles);
  if (!h) return std::unexpected(framework::arg_error(call, "input", h.error()));
  input.source_handles = std::move(*h);
  auto e = optional_field<std::uint64_t>(call, expiry, "expiresInMinutes");
  NORLET_TRY(e);
  input.expires_in_minutes = *e;
  auto d = optional_field<std::uint32_t>(call, downloads, "maxDownloads");
  NORLET_TRY(d);
  input.max_downloads = *d;
  auto c = optional_field<std::string>(call, code, "accessCode");
  NORLET_TRY(c);
  input.access_code = *c;
  return input;
}

// Validates the input, looks the handles up, checks the paths again, binds a socket, fills the
// session, publishes it and starts its listener. The handles are erased only after all steps that
// can return an error, so after a failure the page can try again with the same selection.
CommandResult create_share_session(App& app, const std::shared_ptr<LocalShareState>& state,
                                   const ShareCreateInput& input, const AddressChooser& choose_addresses) {
  if (input.source_handles.empty())
    return fail(CommandError{"EMPTY_SHARE_SOURCE", "Select at least one file or directory."});
  // The default stands in for a missing value only; an explicit 0 is rejected by the range check.
  auto minutes = input.expires_in_minutes.value_or(kDefaultExpiryMinutes);
  if (minutes < 1 || minutes > kMaxExpiryMinutes)
    return fail(CommandError{"INVALID_SHARE_EXPIRY", "The sharing duration must be between 1 minute and 24 hours."});
  auto max_downloads = input.max_downloads.value_or(kDefaultMaxDownloads);
  if (max_downloads < 1 || max_downloads > kMaxDownloadLimit)
    return fail(CommandError{"INVALID_DOWNLOAD_LIMIT", "The successful-download limit must be between 1 and 1000."});
  std::optional<std::array<std::uint8_t, 32>> digest;
  if (input.access_code) {
    auto code = trim_unicode(*input.access_code);
    // A code made only of blanks counts as no code, and the share is then created without one.
    if (!code.empty()) {
      // Counts Unicode scalars, not bytes: six two-byte letters take 12 bytes but count as 6.
      auto chars = utf8_scalars(code).size();
      if (chars < kMinAccessCodeChars || chars > kMaxAccessCodeChars)
        return fail(CommandError{"INVALID_ACCESS_CODE", "The access code must contain 6 to 32 characters."});
      std::array<std::uint8_t, 32> d{};
      ::SHA256(reinterpret_cast<const unsigned char*>(code.data()), code.size(), d.data());
      digest = d;
    }
  }

  std::vector<LocalShareSource> sources;
  {
    // One unknown handle fails the whole request. The sources are copied out so that the lock is
    // not held during the file checks below.
    std::lock_guard lock(state->source_handles_mutex);
    for (const auto& handle : input.source_handles) {
      auto it = state->source_handles.find(handle);
      if (it == state->source_handles.end())
        return fail(CommandError{"SOURCE_HANDLE_EXPIRED", "Select the local files or directory again."});
      sources.push_back(it->second);
    }
  }
  // Time may have passed since the selection, so each path must still resolve to exactly itself; a
  // parent directory replaced by a link would resolve elsewhere.
  for (const auto& source : sources) {
    auto again = canonical_share_path(source.path);
    if (!again) return fail(source_not_readable());
    if (*again != source.path) return fail(CommandError{"SOURCE_PATH_CHANGED", "A selected source changed. Select it again."});
    struct stat own {};
    // lstat looks at the entry itself, where stat would follow a link and report its target.
    if (::lstat(source.path.c_str(), &own) != 0) return fail(source_not_readable());
    if (S_ISLNK(own.st_mode)) return fail(symlink_source_rejected());
  }

  auto addresses = choose_addresses();
  if (addresses.empty())
    return fail(CommandError{"NO_PRIVATE_LAN_INTERFACE", "Connect this computer to a private local network and try again."});
  auto bound = bind_lan_listener(addresses);
  if (!bound) return fail(CommandError{"SHARE_BIND_FAILED", "Could not listen on a local network interface: " + bound.error()});
  diagnostic("selected LAN interface " + ipv4_text(bound->address));
  // The current flags are read first so that setting O_NONBLOCK keeps the others. With it, accept
  // returns at once when no connection is waiting.
  int flags = ::fcntl(bound->socket, F_GETFL);
  sockaddr_in local{};
  socklen_t length = sizeof local;
  // Until the listener takes the socket over, this function owns it and has to close it on
  // failure. getsockname supplies the port the system picked, which is known only after the bind.
  if (flags < 0 || ::fcntl(bound->socket, F_SETFL, flags | O_NONBLOCK) != 0 ||
      ::getsockname(bound->socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    ::close(bound->socket);
    return fail(CommandError{"SHARE_BIND_FAILED", "The local sharing operation could not be completed."});
  }
  Ipv4 local_address{};
  std::memcpy(local_address.data(), &local.sin_addr, 4);
  // The port comes back in network byte order, so ntohs is needed before it is printed.
  auto bind_address = ipv4_text(local_address) + ":" + std::to_string(ntohs(local.sin_port));

  auto session = std::make_shared<LocalShareSession>();
  session->sources = std::move(sources);
  session->token = random_hex_token();
  session->auth_cookie_value = random_hex_token();
  // The range check above caps minutes at 1440, so the product is at most 86400 and cannot
  // overflow; the default of 30 adds 1800 seconds.
  session->expires_at_secs = unix_now_secs() + minutes * 60;
  session->access_code_digest = digest;
  // Written without the session mutex, which holds only as long as no other thread can reach the
  // session. Changes placed after the insertion into the map need the lock.
  auto& snap = session->snapshot;
  snap.session_id = random_uuid_v4();
  // Only a single file is shared as "file". A single directory keeps its name but is an "archive",
  // and three sources become an archive named "3-items".
  if (session->sources.size() == 1) {
    snap.name = session->sources.front().name;
    snap.source_kind = session->sources.front().kind == ShareSourceKind::File ? "file" : "archive";
  } else {
    snap.name = std::to_string(session->sources.size()) + "-items";
    snap.source_kind = "archive";
  }
  snap.phase = "ready";
  snap.bind_address = bind_address;
  snap.url = "http://" + bind_address + "/s/" + session->token;
  // The session keeps seconds, the snapshot milliseconds.
  snap.expires_at = session->expires_at_secs * 1000;
  snap.max_downloads = max_downloads;
  snap.access_code_required = digest.has_value();
  snap.sequence = 1;
  {
    // From here on other commands can find the session by its id.
    std::lock_guard lock(state->sessions_mutex);
    state->sessions[snap.session_id] = session;
  }
  {
    std::lock_guard lock(state->source_handles_mutex);
    // Handles serve for one share: a second create with the same ones gets SOURCE_HANDLE_EXPIRED.
    for (const auto& handle : input.source_handles) state->source_handles.erase(handle);
  }
  // Hands the socket on; it is not closed in this function after this point.
  start_share_listener(app, state, session, bound->socket);
  // Taken after the listener has started, so it may already show a later change than the values
  // set above.
  return serialize_share_snapshot(take_share_snapshot(*session));
}

// Remembers the current phase, raises the paused flag, then reports the new phase. The returned
// snapshot is read after that change and so carries its sequence number.
CommandResult pause_share_session(App& app, LocalShareState& state, const std::string& session_id) {
  auto session = find_share_session(state, session_id);
  if (!session) return fail(not_found());
  if (session_has_ended(*session)) return fail(inactive());
  {
    // A second pause keeps the phase the first one remembered; remembering
    // "paused" would leave a later resume reporting paused while bytes flow.
    auto current = take_share_snapshot(*session).phase;
    // Locked only after the snapshot was taken, so the resume lock and the session mutex are not
    // nested.
    std::lock_guard lock(session->resume_mutex);
    if (current != "paused") session->resume_phase = current;
  }
  session->paused = true;
  set_share_phase(*session, app, "paused", std::nullopt);
  return serialize_share_snapshot(take_share_snapshot(*session));
}

// Lowers the paused flag and brings back the phase that pause_share_session remembered.
CommandResult resume_share_session(App& app, LocalShareState& state, const std::string& session_id) {
  auto session = find_share_session(state, session_id);
  if (!session) return fail(not_found());
  // Resuming does not clear the stopped flag, so a stopped session stays ended.
  if (session_has_ended(*session)) return fail(inactive());
  session->paused = false;
  // Used when no phase is remembered, as on a second resume in a row.
  std::string phase = "ready";
  {
    std::lock_guard lock(session->resume_mutex);
    if (session->resume_phase) phase = *session->resume_phase;
    // Forgotten once used, so that a later resume cannot bring back an outdated phase.
    session->resume_phase.reset();
  }
  set_share_phase(*session, app, phase, std::nullopt);
  return serialize_share_snapshot(take_share_snapshot(*session));
}

// Does not ask whether the session has ended, so stopping twice succeeds both times; the second
// call sends no event, because set_share_phase ignores an unchanged phase. The session is left in
// the map, where it can still be read.
CommandResult stop_share_session(App& app, LocalShareState& state, const std::string& session_id) {
  auto session = find_share_session(state, session_id);
  if (!session) return fail(not_found());
  // Set before the connections are shut down, so a thread woken by the shutdown can already see
  // that the session has ended.
  session->stopped = true;
  session->paused = false;
  // At once, not at the listener's next round: not one more byte leaves.
  session->connections.shut_down_all();
  set_share_phase(*session, app, "stopped", std::nullopt);
  return Json{{"ok", true}};
}

// select_command is listed without the sync_body wrapper because it returns before its result
// exists and answers through the responder; the others return their result directly.
std::vector<CommandEntry> local_share_commands() {
  return {
      {"get_local_share_session", CommandMode::InPlace, session_command(get_share_session)},
      {"pause_local_share_session", CommandMode::InPlace, session_command(pause_share_session)},
      {"resume_local_share_session", CommandMode::InPlace, session_command(resume_share_session)},
      {"stop_local_share_session", CommandMode::InPlace, session_command(stop_share_session)},
      {"create_local_share_session", CommandMode::Task, sync_body(create_command)},
      {"select_local_share_sources", CommandMode::Task, select_command},
  };
}

}  // namespace norlet::local_share
