#pragma once
#include "framework/context.h"

namespace norlet {

// The embedded front end as the framework serves it.
framework::AssetSource page_asset_source();

}  // namespace norlet
