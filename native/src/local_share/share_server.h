#pragma once
// One small HTTP/1.1 server per share: a polling listener thread and one
// thread per connection, each serving a single request.
#include <memory>
#include <sys/socket.h>

#include "local_share/local_share_state.h"

namespace norlet::local_share {

inline constexpr auto kListenerPoll = std::chrono::milliseconds(25);
inline constexpr int kReceiveTimeoutMs = 10000;
inline constexpr int kSendTimeoutMs = 250;
// From accept to the end of the request, over all its receives.
inline constexpr auto kRequestHeadDeadline = std::chrono::seconds(10);
// Waits after running out of descriptors or memory, doubling up to the last.
inline constexpr auto kMaxAcceptBackoff = std::chrono::milliseconds(200);
inline constexpr int kRefusedPerShortage = 64;
inline constexpr unsigned kDescriptorLimit = 8192;
// How long an ended share's listener waits for its connections' threads.
inline constexpr auto kConnectionsEndBound = std::chrono::seconds(12);
// How often a connection whose answer is written looks whether the peer has taken it all.
inline constexpr auto kDeliveryPoll = std::chrono::milliseconds(10);

// Takes over the listening (non-blocking) socket and returns at once.
void start_share_listener(framework::App& app, std::shared_ptr<LocalShareState> state,
                          std::shared_ptr<LocalShareSession> session, int listen_socket);

// Serves one accepted connection; the socket stays the caller's to close.
void handle_share_request(framework::App& app, LocalShareState& state, LocalShareSession& session, int socket,
                          const sockaddr_storage& peer);

}  // namespace norlet::local_share
