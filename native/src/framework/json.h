#pragma once
// One JSON type for the whole program. Ordered, because several records that
// pages and peers read have a fixed member order.
#include <nlohmann/json.hpp>

namespace norlet {
using Json = nlohmann::ordered_json;
}
