#pragma once
#include "framework/context.h"

namespace norlet {

// The embedded front end as the framework serves it.
framework::AssetSource embedded_assets();

}  // namespace norlet
