#pragma once
// Encrypts small secrets for this user at rest. The key is a per-user random
// 32-byte file (mode 0600) in the application data directory; blobs are
// authenticated, so a changed byte is an error and never yields garbage.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace norlet::platform {

using Bytes = std::vector<std::uint8_t>;

class DataProtection {
 public:
  virtual ~DataProtection() = default;
  // `entropy` is extra caller-supplied secret material that must match on unprotect.
  virtual std::expected<Bytes, std::string> protect(const Bytes& data, const Bytes& entropy) = 0;
  virtual std::expected<Bytes, std::string> unprotect(const Bytes& blob, const Bytes& entropy) = 0;
};

// libsodium secretbox with the key file `<dir>/data-protection.key`, created
// on first use. Tests give it a temporary directory.
class SecretboxDataProtection : public DataProtection {
 public:
  explicit SecretboxDataProtection(std::filesystem::path dir);
  std::expected<Bytes, std::string> protect(const Bytes& data, const Bytes& entropy) override;
  std::expected<Bytes, std::string> unprotect(const Bytes& blob, const Bytes& entropy) override;
  std::filesystem::path key_path() const { return dir_ / "data-protection.key"; }

 private:
  std::expected<Bytes, std::string> key_for(const Bytes& entropy);
  std::filesystem::path dir_;
};

}  // namespace norlet::platform
