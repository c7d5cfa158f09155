#pragma once
// Operations a module adds to the loopback test channel, by name. The
// channel itself starts only when a test asks for it.
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "framework/json.h"

namespace norlet::framework {

class App;
// The op's value, or its error text.
using TestOp = std::function<std::expected<Json, std::string>(App&, const Json& request)>;

void add_test_op(const std::string& name, TestOp op);
std::optional<TestOp> find_test_op(const std::string& name);

}  // namespace norlet::framework
