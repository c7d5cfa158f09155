/*
 * Keeps one process-wide table of named test ops behind a mutex: adding a name again replaces its
 * op, and lookups return a copy, so ops run outside the lock.
 */
#include "framework/test_ops.h"

#include <map>
#include <mutex>

namespace norlet::framework {
namespace {
std::mutex ops_mutex;
std::map<std::string, TestOp>& ops() {
  static std::map<std::string, TestOp> table;
  return table;
}
}  // namespace

void add_test_op(const std::string& name, TestOp op) {
  std::lock_guard lock(ops_mutex);
  ops()[name] = std::move(op);
}

std::optional<TestOp> find_test_op(const std::string& name) {
  std::lock_guard lock(ops_mutex);
  auto it = ops().find(name);
  if (it == ops().end()) return std::nullopt;
  return it->second;
}

}  // namespace norlet::framework
