#pragma once
#include "framework/json.h"
#include "platform/power_requests.h"
#include "shell/keep_awake_state.h"

namespace norlet::shell {

inline constexpr const char* kKeepAwakeReason = "Norlet · 防止电脑休眠（远程保持）";
inline constexpr const char* kKeepAwakeRefused = "the power request could not be set";

// Brings the power request in line with the wish; the caller holds the lock.
void apply_keep_awake(KeepAwake& state, platform::PowerRequests& power, bool enabled, bool keep_display_on);

// {"enabled", "keep_display_on", "supported"} as the system really stands:
// on only while the system request is set, the display flag only while its
// request is set (off, it is the remembered choice); the caller holds the lock.
Json keep_awake_status(const KeepAwake& state);

}  // namespace norlet::shell
