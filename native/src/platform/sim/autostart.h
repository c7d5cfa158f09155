/*
 * Holds autostart entries in memory as run commands and approval records, both keyed by the
 * entry's name. Reads return copies or nullopt, and user_switch rewrites the approval record
 * alone, so the command stays in place while the entry reads as off.
 */
#pragma once
// The simulated desktop's stand-in for platform::AutostartEntries.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/autostart.h"

namespace norlet::platform::sim {

// In-memory stand-in; a test can play the user's switch-off.
class AutostartEntries : public platform::AutostartEntries {
 public:
  std::optional<std::string> read_run(const std::string& name) const override;
  std::expected<void, std::string> write_run(const std::string& name, const std::string& command) override;
  std::expected<void, std::string> delete_run(const std::string& name) override;
  std::optional<std::vector<std::uint8_t>> read_approved(const std::string& name) const override;
  std::expected<void, std::string> write_approved(const std::string& name,
                                                  const std::vector<std::uint8_t>& value) override;
  // Creates the record if the name has none.
  void user_switch(const std::string& name, bool on);

 private:
  // Guards both maps; mutable because the const reads lock it too.
  mutable std::mutex mutex_;
  std::map<std::string, std::string> run_;
  std::map<std::string, std::vector<std::uint8_t>> approved_;
};

}  // namespace norlet::platform::sim
