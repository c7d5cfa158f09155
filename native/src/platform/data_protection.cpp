/*
 * Encrypts and decrypts byte strings with libsodium under a key kept in a file. Both directions
 * get their key from key_for, which creates or reads the file and mixes in the caller's entropy,
 * and they wipe their copy once the cipher call is done. A blob is laid out as magic, nonce,
 * authentication tag and ciphertext; unprotect checks the size and magic before it asks for the
 * key.
 */
#include "platform/data_protection.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/try.h"

namespace norlet::platform {

namespace {
constexpr std::uint8_t kMagic[4] = {'N', 'D', 'P', '1'};
constexpr std::size_t kKeyBytes = crypto_secretbox_KEYBYTES;

std::string sys_error(const std::string& what) { return what + ": " + std::strerror(errno); }

std::expected<Bytes, std::string> read_key(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(sys_error("data protection key unreadable"));
  // Checked on the open descriptor rather than the path, so the file examined is the one that is
  // read.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    return std::unexpected(std::string("data protection key is not a file of this user"));
  }
  Bytes key(kKeyBytes);
  if (::read(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
    return std::unexpected(std::string("data protection key is damaged"));
  }
  return key;
}
}  // namespace

SecretboxDataProtection::SecretboxDataProtection(std::filesystem::path dir) : dir_(std::move(dir)) {
  // sodium_init returns 1 when it has already run, so only a negative result is a failure and
  // further objects may be constructed.
  if (sodium_init() < 0) std::abort();  // the library cannot work at all
}

// The key file is made once with O_EXCL and mode 0600; a concurrent first use
// that loses the race reads the winner's key.
std::expected<Bytes, std::string> SecretboxDataProtection::key_for(const Bytes& entropy) {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  auto path = key_path();
  Bytes key;
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      key.resize(kKeyBytes);
      randombytes_buf(key.data(), key.size());
      bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
      ::close(fd);
      if (!ok) {
        // A partly written file must not stay, or later calls would open it and read_key would
        // reject it.
        std::filesystem::remove(path, ec);
        return std::unexpected(sys_error("data protection key could not be written"));
      }
    } else if (errno == EEXIST) {
      fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
  }
  // Still empty means no key was made above, so fd is either the file open for reading or
  // negative.
  if (key.empty()) {
    if (fd < 0) return std::unexpected(sys_error("data protection key unavailable"));
    auto read = read_key(fd);
    ::close(fd);
    if (!read) return read;
    key = std::move(*read);
  }
  if (entropy.empty()) return key;
  // The entropy is hashed with the file key, so both are needed to decrypt.
  Bytes derived(kKeyBytes);
  crypto_generichash(derived.data(), derived.size(), entropy.data(), entropy.size(), key.data(), key.size());
  sodium_memzero(key.data(), key.size());
  return derived;
}

std::expected<Bytes, std::string> SecretboxDataProtection::protect(const Bytes& data, const Bytes& entropy) {
  auto key = key_for(entropy);
  NORLET_TRY(key);
  // The overhead is 4 + 24 + 16 = 44 bytes, so 10 bytes of data give a 54-byte blob.
  Bytes blob(sizeof kMagic + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + data.size());
  std::memcpy(blob.data(), kMagic, sizeof kMagic);
  std::uint8_t* nonce = blob.data() + sizeof kMagic;
  // A nonce must not repeat under one key, so each call draws a new one and stores it in the blob
  // for unprotect.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, data.data(), data.size(), nonce, key->data());
  sodium_memzero(key->data(), key->size());
  return blob;
}

std::expected<Bytes, std::string> SecretboxDataProtection::unprotect(const Bytes& blob, const Bytes& entropy) {
  constexpr std::size_t kHeader = sizeof kMagic + crypto_secretbox_NONCEBYTES;
  // The size test comes first: it keeps memcmp inside the blob and the size of `out` from wrapping
  // below zero. A 44-byte blob with the right magic passes and stands for empty data.
  if (blob.size() < kHeader + crypto_secretbox_MACBYTES || std::memcmp(blob.data(), kMagic, sizeof kMagic) != 0) {
    return std::unexpected(std::string("protected data is not in a known format"));
  }
  auto key = key_for(entropy);
  NORLET_TRY(key);
  Bytes out(blob.size() - kHeader - crypto_secretbox_MACBYTES);
  const std::uint8_t* nonce = blob.data() + sizeof kMagic;
  int rc = crypto_secretbox_open_easy(out.data(), nonce + crypto_secretbox_NONCEBYTES, blob.size() - kHeader, nonce,
                                      key->data());
  sodium_memzero(key->data(), key->size());
  if (rc != 0) return std::unexpected(std::string("protected data rejected: altered, or protected with another key"));
  return out;
}

}  // namespace norlet::platform
