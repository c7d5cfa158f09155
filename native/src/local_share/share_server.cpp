#include "local_share/share_server.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "local_share/share_download.h"
#include "local_share/share_http.h"
#include "local_share/share_pages.h"
#include "local_share/share_paths.h"

namespace norlet {
namespace {

bool set_timeout(int socket, int option, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  return ::setsockopt(socket, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

void text_reply(int socket, std::string_view status, std::string_view body) {
  (void)write_share_response(socket, status, kTextPlain, body);
}

void serve_page(const ShareStreamContext& ctx, const ShareRequest& request, const std::string& page_path) {
  auto& session = ctx.session;
  if (session.sources.empty()) return text_reply(ctx.socket, "404 Not Found", "Not found.");
  if (session.sources.size() > 1)
    return text_reply(ctx.socket, "409 Conflict", "Browsing multiple roots is not supported.");
  const auto& source = session.sources.front();
  auto names = normalize_relative_path(query_param(request.target, "path").value_or(""));
  if (!names) return text_reply(ctx.socket, "403 Forbidden", "Unsafe path.");
  if (source.kind == ShareSourceKind::File && !names->empty())
    return text_reply(ctx.socket, "404 Not Found", "Not found.");
  auto opened = open_share_item(source.path, *names);
  if (!opened) {
    if (source.kind == ShareSourceKind::File) return;  // its metadata cannot be read
    return text_reply(ctx.socket, "404 Not Found", "Not found.");
  }
  std::vector<ShareListingEntry> entries;
  if (S_ISDIR(opened->info.st_mode)) {
    auto listed = list_share_directory(opened->fd.get());
    if (!listed) return;
    entries = std::move(*listed);
  } else {
    entries.push_back({source.name, static_cast<std::uint64_t>(opened->info.st_size), false});
  }
  (void)page_path;
  (void)write_share_response(ctx.socket, "200 OK", kTextHtml,
                             render_share_listing(request.text, session.token, source, *names, entries));
}

void route(const ShareStreamContext& ctx, const ShareRequest& request, const std::string& peer_ip) {
  auto& session = ctx.session;
  const std::string page_path = "/s/" + session.token;
  const std::string download_path = "/d/" + session.token;
  if (request.method != "GET" && request.method != "POST")
    return text_reply(ctx.socket, "405 Method Not Allowed", "GET only.");
  if (request.path == page_path && request.method == "POST") {
    if (verify_access_code(session, peer_ip, request.body)) {
      (void)write_auth_redirect(ctx.socket, page_path, session.auth_cookie_value);
    } else {
      (void)write_share_response(ctx.socket, "403 Forbidden", kTextHtml,
                                 render_access_page(request.text, page_path, true));
    }
    return;
  }
  if (request.path == page_path) {
    if (!is_share_authorized(session, request.text)) {
      (void)write_share_response(ctx.socket, "200 OK", kTextHtml, render_access_page(request.text, page_path, false));
      return;
    }
    return serve_page(ctx, request, page_path);
  }
  if (request.path == download_path && request.method == "GET") {
    if (!is_share_authorized(session, request.text)) return text_reply(ctx.socket, "403 Forbidden", "Access denied.");
    if (session.paused.load()) return text_reply(ctx.socket, "423 Locked", "Share paused.");
    auto snapshot = take_share_snapshot(session);
    if (snapshot.phase != "ready" && snapshot.phase != "transferring")
      return text_reply(ctx.socket, "409 Conflict", "Share is still preparing.");
    return serve_share_download(ctx, request, snapshot);
  }
  text_reply(ctx.socket, "404 Not Found", "Not found.");
}

void share_listener_loop(framework::App& app, std::shared_ptr<LocalShareState> state,
                         std::shared_ptr<LocalShareSession> session, int listen_socket) {
  while (!session->stopped.load()) {
    if (unix_now_secs() >= session->expires_at_secs) break;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    int client = ::accept4(listen_socket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (client >= 0) {
      ++state->server_threads;
      try {
        std::thread([&app, state, session, client, peer] {
          handle_share_request(app, *state, *session, client, peer);
          ::close(client);
          --state->server_threads;
        }).detach();
      } catch (const std::system_error&) {
        ::close(client);  // no thread for this one; the others go on
        --state->server_threads;
      }
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) {
      std::this_thread::sleep_for(kListenerPoll);
      continue;
    }
    set_share_phase(*session, app, "failed", std::string("SHARE_SERVER_FAILED"));
    session->stopped = true;
    break;
  }
  if (unix_now_secs() >= session->expires_at_secs && !session->stopped.exchange(true)) {
    set_share_phase(*session, app, "expired", std::nullopt);
  }
  ::close(listen_socket);
  --state->server_threads;
}

}  // namespace

void handle_share_request(framework::App& app, LocalShareState& state, LocalShareSession& session, int socket,
                          const sockaddr_storage& peer) {
  if (session_has_ended(session)) return text_reply(socket, "410 Gone", "Share expired or stopped.");
  if (!is_lan_peer(peer)) return text_reply(socket, "403 Forbidden", "Local-network access only.");
  int flags = ::fcntl(socket, F_GETFL);
  if (flags >= 0) ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK);
  if (!set_timeout(socket, SO_RCVTIMEO, kReceiveTimeoutMs) || !set_timeout(socket, SO_SNDTIMEO, kSendTimeoutMs)) return;
  auto request = read_share_request([socket](char* buffer, std::size_t size) -> long {
    for (;;) {
      auto n = ::recv(socket, buffer, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return static_cast<long>(n);
    }
  });
  if (!request) return;
  ShareStreamContext ctx{state, session, app, socket};
  route(ctx, *request, peer_ip_text(peer));
}

void start_share_listener(framework::App& app, std::shared_ptr<LocalShareState> state,
                          std::shared_ptr<LocalShareSession> session, int listen_socket) {
  ++state->server_threads;
  std::thread(share_listener_loop, std::ref(app), std::move(state), std::move(session), listen_socket).detach();
}

}  // namespace norlet
