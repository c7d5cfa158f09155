#pragma once
#include <string>
#include <vector>

#include "framework/app.h"

namespace norlet {

// The framework plugins other than single instance and global shortcut, in
// registration order. Their behaviour arrives with the subsystems that use them.
std::vector<framework::Plugin> standard_plugins();
framework::Plugin global_shortcut_plugin();

}  // namespace norlet
