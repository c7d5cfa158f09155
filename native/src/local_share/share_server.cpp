#include "local_share/share_server.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/diagnostics.h"
#include "local_share/share_download.h"
#include "local_share/share_http.h"
#include "local_share/share_listing_page.h"
#include "local_share/share_pages.h"
#include "local_share/share_paths.h"
#include "local_share/share_transfer.h"

namespace norlet::local_share {
namespace {

bool set_timeout(int socket, int option, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  return ::setsockopt(socket, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

void text_reply(int socket, std::string_view status, std::string_view body) {
  (void)write_share_response(socket, status, kTextPlain, body);
}

void route(const ShareStreamContext& ctx, const ShareRequest& request, const std::string& peer_ip) {
  auto& session = ctx.session;
  const std::string page_path = "/s/" + session.token;
  const std::string download_path = "/d/" + session.token;
  if (request.method != "GET" && request.method != "POST")
    return text_reply(ctx.socket, "405 Method Not Allowed", "GET only.");
  if (request.path == page_path && request.method == "POST") {
    auto check = verify_access_code(session, peer_ip, request.body);
    if (check == AccessCheck::Open) {
      (void)write_auth_redirect(ctx.socket, page_path, session.auth_cookie_value);
    } else if (check == AccessCheck::Busy) {
      if (session_has_ended(session)) return text_reply(ctx.socket, "410 Gone", "Share expired or stopped.");
      (void)write_busy_response(ctx.socket);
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
    return serve_share_listing(ctx, request);
  }
  if (request.path == download_path && request.method == "GET") {
    if (!is_share_authorized(session, request.text)) return text_reply(ctx.socket, "403 Forbidden", "Access denied.");
    if (session.paused.load()) return text_reply(ctx.socket, "423 Locked", "Share paused.");
    auto snapshot = take_share_snapshot(session);
    if (snapshot.phase != "ready" && snapshot.phase != "transferring")
      return text_reply(ctx.socket, "409 Conflict", "Share is still preparing.");
    return serve_share_download(ctx, request, snapshot, peer_ip);
  }
  text_reply(ctx.socket, "404 Not Found", "Not found.");
}

bool is_resource_shortage(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// The answer is queued in the kernel once written; the connection keeps its
// place under the caps until the peer has taken it, so a slow reader still
// counts (and can be made to give way), and a stop or expiry meanwhile resets
// it instead of letting the rest flow out after the share has ended. The
// download that used up the limit, and those finished with it, are let through.
bool share_was_cut(LocalShareSession& session) {
  return session_has_ended(session) && take_share_snapshot(session).phase != "completed";
}

void wait_until_delivered(int socket, LocalShareSession& session, std::chrono::milliseconds stall_limit) {
  using Clock = std::chrono::steady_clock;
  int last = -1;
  auto progress = Clock::now();
  for (;;) {
    int queued = 0;
    if (::ioctl(socket, SIOCOUTQ, &queued) != 0 || queued <= 0) return;
    pollfd p{socket, 0, 0};
    // Shut down by an eviction or a stop, or reset by the peer.
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) return;
    const auto now = Clock::now();
    if (queued != last) {
      last = queued;
      progress = now;
    }
    if (now - progress >= stall_limit || share_was_cut(session)) return reset_now(socket);
    // Awake at the expiry itself, so the rest does not flow out meanwhile (an
    // ended share whose last download may finish has no expiry to wait for).
    auto until_end = time_until_session_ends(session);
    std::this_thread::sleep_for(until_end.count() > 0 ? std::min(kDeliveryPoll, until_end) : kDeliveryPoll);
  }
}

int open_spare_descriptor() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// Out of descriptors: give up the spare one to take connections off the
// queue and refuse them, so the queue does not fill with peers waiting for a
// server that cannot answer them.
void refuse_waiting_connections(int listen_socket, UniqueFd& spare) {
  if (!spare) return;
  spare = UniqueFd();
  for (int i = 0; i < kRefusedPerShortage; ++i) {
    int extra = ::accept4(listen_socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (extra < 0) break;
    refuse_busy_connection(extra);
    ::close(extra);
  }
  spare = UniqueFd(open_spare_descriptor());
}

void serve_accepted(framework::App& app, const std::shared_ptr<LocalShareState>& state,
                    const std::shared_ptr<LocalShareSession>& session, int client, const sockaddr_storage& peer) {
  if (session->connections.admit(client, peer_ip_text(peer), state->limits) !=
      ShareConnections::Admission::Admitted) {
    refuse_busy_connection(client);
    ::close(client);
    return;
  }
  // The thread holds its place under the caps until the listener joins it.
  bool started = session->connections.start(client, [&app, state, session, client, peer] {
    handle_share_request(app, *state, *session, client, peer);
    session->connections.mark_delivering(client);
    wait_until_delivered(client, *session, state->limits.stalled_send);
  });
  if (!started) {  // no thread for this one; the others go on
    refuse_busy_connection(client);
    ::close(client);
  }
}

// Joins the connection threads that have ended, so their places under the caps
// are free again.
void reap_connections(LocalShareState& state, LocalShareSession& session, std::size_t& held) {
  auto now_held = session.connections.reap();
  if (now_held == 0 && held != 0) state.page_slots.settle();
  held = now_held;
}

void share_listener_loop(framework::App& app, std::shared_ptr<LocalShareState> state,
                         std::shared_ptr<LocalShareSession> session, int listen_socket) {
  UniqueFd spare(open_spare_descriptor());
  auto backoff = kListenerPoll;
  std::size_t held = 0;
  while (!session->stopped.load()) {
    reap_connections(*state, *session, held);
    if (unix_now_secs() >= session->expires_at_secs) break;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    int client = ::accept4(listen_socket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (client >= 0) {
      backoff = kListenerPoll;
      serve_accepted(app, state, session, client, peer);
      continue;
    }
    int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED) {
      std::this_thread::sleep_for(kListenerPoll);
      continue;
    }
    if (is_resource_shortage(error)) {
      // A flood or a busy machine: wait for connections to end, never give up the share.
      if (error == EMFILE || error == ENFILE) refuse_waiting_connections(listen_socket, spare);
      if (!spare) spare = UniqueFd(open_spare_descriptor());
      std::this_thread::sleep_for(backoff);
      backoff = std::min(backoff * 2, kMaxAcceptBackoff);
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
  // Connections accepted before the end are woken: the ones still reading
  // answer 410 at once, the others' blocked reads and writes fail. Answers
  // already written finish when the limit was reached, not after a stop.
  session->connections.shut_down_all(!share_was_cut(*session));
  for (auto give_up = std::chrono::steady_clock::now() + kConnectionsEndBound;
       std::chrono::steady_clock::now() < give_up;) {
    reap_connections(*state, *session, held);
    if (held == 0) break;
    std::this_thread::sleep_for(kListenerPoll);
  }
  if (held != 0) diagnostic("local-share", std::to_string(held) + " connections of an ended share still open");
}

// Lets a share hold the connections its caps allow, with room for the files
// they send; the bound keeps the program clear of select()'s limits elsewhere.
void raise_descriptor_limit() {
  static std::once_flag once;
  std::call_once(once, [] {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    auto wanted = std::min<rlim_t>(limit.rlim_max, kDescriptorLimit);
    if (limit.rlim_cur >= wanted) return;
    limit.rlim_cur = wanted;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
  });
}

}  // namespace

void handle_share_request(framework::App& app, LocalShareState& state, LocalShareSession& session, int socket,
                          const sockaddr_storage& peer) {
  using Clock = std::chrono::steady_clock;
  // The whole request must arrive within this, however it is spread out.
  const auto deadline = Clock::now() + kRequestHeadDeadline;
  if (session_has_ended(session)) return text_reply(socket, "410 Gone", "Share expired or stopped.");
  if (!is_lan_peer(peer)) return text_reply(socket, "403 Forbidden", "Local-network access only.");
  int flags = ::fcntl(socket, F_GETFL);
  if (flags >= 0) ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK);
  if (!set_timeout(socket, SO_RCVTIMEO, kReceiveTimeoutMs) || !set_timeout(socket, SO_SNDTIMEO, kSendTimeoutMs)) return;
  auto request = read_share_request([socket, deadline, &session](char* buffer, std::size_t size) -> long {
    for (;;) {
      if (session_has_ended(session)) return errno = ECANCELED, -1;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return errno = ETIMEDOUT, -1;
      pollfd p{socket, POLLIN, 0};
      int ready = ::poll(&p, 1, static_cast<int>(left));
      if (ready < 0 && errno != EINTR) return -1;
      if (ready <= 0) continue;
      auto n = ::recv(socket, buffer, size, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      return static_cast<long>(n);
    }
  });
  // Marked before the check, so a stop either finds this connection answering
  // (and cuts it off) or is seen here.
  session.connections.mark_answering(socket);
  if (session_has_ended(session)) return text_reply(socket, "410 Gone", "Share expired or stopped.");
  if (!request) return;
  ShareStreamContext ctx{state, session, app, socket};
  route(ctx, *request, peer_ip_text(peer));
}

void start_share_listener(framework::App& app, std::shared_ptr<LocalShareState> state,
                          std::shared_ptr<LocalShareSession> session, int listen_socket) {
  raise_descriptor_limit();
  auto& threads = state->threads;
  bool started = threads.start([&app, state = std::move(state), session, listen_socket]() mutable {
    share_listener_loop(app, std::move(state), std::move(session), listen_socket);
  });
  if (!started) {
    set_share_phase(*session, app, "failed", std::string("SHARE_SERVER_FAILED"));
    session->stopped = true;
    ::close(listen_socket);
  }
}

}  // namespace norlet::local_share
