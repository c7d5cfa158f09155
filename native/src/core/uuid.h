#pragma once
#include <string>

namespace norlet {

// A fresh random (version 4) UUID, 36 characters, lower case.
std::string random_uuid_v4();

}  // namespace norlet
