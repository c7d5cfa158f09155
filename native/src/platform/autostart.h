#pragma once
// Start-at-login entries with the two values the program reads: the "Run"
// value (the command) and the "StartupApproved" value (the user's switch in
// the system's start-up list; 12 bytes, first byte 02 when approved, a
// non-zero time stamp in the last 8 bytes when switched off).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace norlet::platform {

class AutostartEntries {
 public:
  virtual ~AutostartEntries() = default;
  virtual std::optional<std::string> read_run(const std::string& name) const = 0;
  virtual std::expected<void, std::string> write_run(const std::string& name, const std::string& command) = 0;
  // Fails when there is no such value.
  virtual std::expected<void, std::string> delete_run(const std::string& name) = 0;
  virtual std::optional<std::vector<std::uint8_t>> read_approved(const std::string& name) const = 0;
  virtual std::expected<void, std::string> write_approved(const std::string& name,
                                                          const std::vector<std::uint8_t>& value) = 0;
};

// The approved value written on enable: 02 then eleven 00.
std::vector<std::uint8_t> approved_value_enabled();
// On when the Run value exists and the approved value is absent, shorter than
// 8 bytes, or ends in 8 zero bytes.
bool autostart_on(const AutostartEntries& entries, const std::string& name);

// XDG autostart: `<config>/autostart/<name>.desktop`. The Run value is the
// entry itself (a deleted value is `Hidden=true`, which keeps the approval);
// approval is `X-GNOME-Autostart-enabled=`. `config_home` defaults to
// $XDG_CONFIG_HOME, else ~/.config.
class XdgAutostart : public AutostartEntries {
 public:
  explicit XdgAutostart(std::filesystem::path config_home = {});
  std::optional<std::string> read_run(const std::string& name) const override;
  std::expected<void, std::string> write_run(const std::string& name, const std::string& command) override;
  std::expected<void, std::string> delete_run(const std::string& name) override;
  std::optional<std::vector<std::uint8_t>> read_approved(const std::string& name) const override;
  std::expected<void, std::string> write_approved(const std::string& name,
                                                  const std::vector<std::uint8_t>& value) override;
  std::filesystem::path entry_path(const std::string& name) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace norlet::platform
