#pragma once
// The listing on the share page: built once per folder and language in a
// buffer of its exact size, shared by the requests that want it at the same
// time, and bounded in number and bytes across the program.
#include "local_share/share_request.h"
#include "local_share/share_tar.h"

namespace norlet::local_share {

// Answers GET on the page path for an authorised peer.
void serve_share_listing(const ShareStreamContext& ctx, const ShareRequest& request);

}  // namespace norlet::local_share
