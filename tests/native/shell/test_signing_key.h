/*
 * Produces public-key settings and signatures in minisign's text format, so that tests can sign
 * packages without a stored key. Construction draws the key pair and a random key id; the public
 * key and every signature carry that id, which lets a verifier tell a foreign key from altered
 * bytes. Each finished text is base64-encoded once more as a whole, the form the updater settings
 * and manifests hold.
 */
#pragma once
// A fresh minisign key pair made with libsodium, for signing test packages.
#include <array>
#include <string>
#include <string_view>

#include <sodium.h>

namespace norlet::test {

// The length macro counts the terminating NUL: 3 raw bytes give a buffer of 5, cut to 4 characters
// at the end.
inline std::string base64(std::string_view raw) {
  std::string out(sodium_base64_ENCODED_LEN(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

class TestSigningKey {
 public:
  TestSigningKey() {
    // A negative result is the failure; 1 only means that libsodium was initialised before.
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk_.data(), sk_.data());
    randombytes_buf(id_.data(), id_.size());
  }

  // The configured form: base64 of the whole public-key file.
  std::string pubkey_setting() const {
    // Two bytes of algorithm, 8 of key id and 32 of key: 42 bytes before encoding.
    std::string line = "Ed" + raw(id_) + raw(pk_);
    return base64("untrusted comment: minisign public key\n" + base64(line) + "\n");
  }

  // base64 of a minisign signature file over `data`.
  std::string sign(std::string_view data, bool prehash = true) const {
    std::string message(data);
    // In the pre-hashed form the signature covers the 64-byte BLAKE2b digest instead of the data,
    // and the label "ED" says so.
    if (prehash) {
      unsigned char digest[crypto_generichash_BYTES_MAX];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
      message.assign(reinterpret_cast<char*>(digest), sizeof digest);
    }
    return sign_message(prehash ? "ED" : "Ed", message);
  }

  // Labelled pre-hashed but signed over the raw data.
  std::string sign_mislabelled(std::string_view data) const { return sign_message("ED", std::string(data)); }

 private:
  template <std::size_t N> static std::string raw(const std::array<unsigned char, N>& a) {
    return std::string(reinterpret_cast<const char*>(a.data()), N);
  }
  std::string detached(const std::string& message) const {
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         sk_.data());
    return raw(sig);
  }
  std::string sign_message(const std::string& alg, const std::string& message) const {
    std::string sig = detached(message);
    std::string trusted = "timestamp:1700000000\tfile:package";
    // The second signature covers the first one plus the trusted comment, so the comment written
    // below must be this very text.
    std::string global = detached(sig + trusted);
    std::string file = "untrusted comment: signature from minisign secret key\n" + base64(alg + raw(id_) + sig) +
                       "\ntrusted comment: " + trusted + "\n" + base64(global) + "\n";
    return base64(file);
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk_{};
  std::array<unsigned char, 8> id_{};
};

}  // namespace norlet::test
