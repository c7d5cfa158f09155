#pragma once
// Tests make the next view built for a label fail, as a web view that cannot start.
#include <string>

namespace norlet::framework {

void refuse_next_view(const std::string& label, std::string why);

}  // namespace norlet::framework
