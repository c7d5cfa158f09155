#pragma once
// NORLET_TRY lives in base/, below every layer; this name keeps working for
// the modules that stand on core/.
#include "base/try.h"
