/*
 * Keeps run commands and approval records in two maps under one mutex, and decides from both
 * whether an entry counts as on. Writing or deleting in one map leaves the other alone, so an
 * approval record outlives the deletion of its run command.
 */
#include "platform/sim/autostart.h"

#include <algorithm>

namespace norlet::platform {

std::vector<std::uint8_t> approved_value_enabled() {
  std::vector<std::uint8_t> v(12, 0);
  v[0] = 0x02;
  return v;
}

bool autostart_on(const AutostartEntries& entries, const std::string& name) {
  if (!entries.read_run(name)) return false;
  auto approved = entries.read_approved(name);
  // An absent or short record counts as on; the size check also keeps end() - 8 inside the vector.
  if (!approved || approved->size() < 8) return true;
  // Only the last eight bytes decide: in a 12-byte record a 1 at index 4 means off, whatever byte
  // 0 holds.
  return std::all_of(approved->end() - 8, approved->end(), [](std::uint8_t b) { return b == 0; });
}

std::optional<std::string> sim::AutostartEntries::read_run(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = run_.find(name);
  if (it == run_.end()) return std::nullopt;
  return it->second;
}

std::expected<void, std::string> sim::AutostartEntries::write_run(const std::string& name, const std::string& command) {
  std::lock_guard lock(mutex_);
  run_[name] = command;
  return {};
}

std::expected<void, std::string> sim::AutostartEntries::delete_run(const std::string& name) {
  std::lock_guard lock(mutex_);
  // erase returns how many keys it removed, so deleting an absent name is an error.
  if (!run_.erase(name)) return std::unexpected(std::string("The system cannot find the file specified. (os error 2)"));
  return {};
}

std::optional<std::vector<std::uint8_t>> sim::AutostartEntries::read_approved(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = approved_.find(name);
  if (it == approved_.end()) return std::nullopt;
  return it->second;
}

std::expected<void, std::string> sim::AutostartEntries::write_approved(const std::string& name,
                                                                 const std::vector<std::uint8_t>& value) {
  std::lock_guard lock(mutex_);
  approved_[name] = value;
  return {};
}

void sim::AutostartEntries::user_switch(const std::string& name, bool on) {
  std::lock_guard lock(mutex_);
  auto v = approved_value_enabled();
  if (!on) {
    v[0] = 0x03;
    v[4] = 0x01;  // the system stores when it was switched off
  }
  approved_[name] = v;
}

}  // namespace norlet::platform
