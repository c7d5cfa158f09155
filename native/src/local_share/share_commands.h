#pragma once
// The six share commands and the session creation they rest on.
#include <functional>
#include <vector>

#include "core/command.h"
#include "local_share/lan_interface.h"
#include "local_share/local_share_state.h"

namespace norlet::local_share {

std::vector<CommandEntry> local_share_commands();

struct ShareCreateInput {
  std::vector<std::string> source_handles;
  std::optional<std::uint64_t> expires_in_minutes;
  std::optional<std::uint32_t> max_downloads;
  std::optional<std::string> access_code;
};

// Reads `input` as the bridge does: an object with camelCase keys or an array of four.
std::expected<ShareCreateInput, std::string> read_share_create_input(const framework::Call& call);

// Creates a share; the production command passes the private LAN choice, tests
// can hand in loopback.
using AddressChooser = std::function<std::vector<Ipv4>()>;
CommandResult create_share_session(framework::App& app, const std::shared_ptr<LocalShareState>& state,
                                   const ShareCreateInput& input, const AddressChooser& choose_addresses);

CommandResult pause_share_session(framework::App& app, LocalShareState& state, const std::string& session_id);
CommandResult resume_share_session(framework::App& app, LocalShareState& state, const std::string& session_id);
CommandResult stop_share_session(framework::App& app, LocalShareState& state, const std::string& session_id);

}  // namespace norlet::local_share
